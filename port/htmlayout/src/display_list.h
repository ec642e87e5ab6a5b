// A document drawn once, kept as the list of what litehtml asked to draw, each with the box it
// covers: a page is drawn from the items that reach into it, without walking the document again.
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
        int outer;  // index of the enclosing clip, -1 at the outermost
    };
    struct text {
        litehtml::uint_ptr font;
        litehtml::web_color color;
        litehtml::position pos;
        uint32_t offset;  // into text_bytes
        uint32_t length;
    };
    struct borders {
        litehtml::borders borders;
        litehtml::position box;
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
    std::vector<litehtml::background_paint> backgrounds;
    std::vector<borders> borders_drawn;
    std::vector<litehtml::list_marker> markers;

    void clear() { *this = display_list(); }
};

}  // namespace htmlayout
