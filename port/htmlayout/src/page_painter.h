// Draws a laid-out document's items onto a page: text through pango, the rest through cairo,
// with the fonts and images the layout process handed over.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "port/htmlayout/src/display_list.h"
#include "port/htmlayout/src/page_layout.h"
#include "port/htmlayout/src/pango_text.h"

namespace htmlayout {

class page_painter {
public:
    page_painter() = default;
    page_painter(const page_painter&) = delete;
    page_painter& operator=(const page_painter&) = delete;

    // The fonts and images of a new layout, in place of the last one's.
    void take(const std::map<uint64_t, font_face>& fonts, std::vector<image_pixels> images);
    void forget();
    // Draws the given items of list, in their order, into cr.
    void replay(cairo_t* cr, const display_list& list, const std::vector<uint32_t>& items);

private:
    struct font {
        font_description_ptr description{nullptr, &pango_font_description_free};
        font_face face;
    };

    void begin_draw(cairo_t* cr, const display_list& list, int clip) const;
    void paint_text(cairo_t* cr, const display_list& list, const display_list::text& text);
    void paint_marker(cairo_t* cr, const display_list::marker& marker);
    void paint_background(cairo_t* cr, const display_list::background& bg);
    cairo_surface_t* image(const std::string& src) const;

    std::map<uint64_t, font> fonts_;
    std::unordered_map<std::string, surface_ptr> images_;
};

}  // namespace htmlayout
