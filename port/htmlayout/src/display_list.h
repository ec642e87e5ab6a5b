// A document drawn once, kept as the list of what litehtml asked to draw, each with the box it
// covers: a page is drawn from the items that reach into it, without walking the document again.
//
// The layout process records it and the engine draws from it, so it holds plain values only:
// litehtml's value types (positions, colours, borders) and records of its own where litehtml's
// carry more than drawing needs.
#pragma once

#include <litehtml.h>

#include <cstdint>
#include <string>
#include <vector>

namespace htmlayout {

struct display_list {
    enum class kind : uint8_t { text, background, borders, marker };

    // The clip in force when an item was drawn: a chain of boxes from the innermost out.
    struct clip {
        litehtml::position box;
        litehtml::border_radiuses radius;
        int outer;  // index of the enclosing clip, -1 at the outermost; always below its own
    };
    struct text {
        uint64_t font;
        litehtml::web_color color;
        litehtml::position pos;
        uint32_t offset;  // into text_bytes
        uint32_t length;
    };
    struct background {
        std::string image;  // the image's source, empty for none
        litehtml::background_repeat repeat;
        litehtml::web_color color;
        litehtml::position clip_box;
        litehtml::position border_box;
        litehtml::border_radiuses border_radius;
        int image_width;  // the size the image is drawn at, CSS pixels
        int image_height;
        int position_x;
        int position_y;
    };
    struct borders {
        litehtml::borders borders;
        litehtml::position box;
    };
    struct marker {
        std::string image;
        litehtml::list_style_type type;
        litehtml::web_color color;
        litehtml::position pos;
    };
    struct item {
        kind what;
        int clip;        // -1 without a clip
        uint32_t index;  // into the vector of its kind
        int top;         // the vertical extent it may paint, CSS pixels
        int bottom;
    };

    std::vector<item> items;
    std::vector<clip> clips;
    std::vector<text> texts;
    std::string text_bytes;
    std::vector<background> backgrounds;
    std::vector<borders> borders_drawn;
    std::vector<marker> markers;

    void clear() { *this = display_list(); }
};

}  // namespace htmlayout
