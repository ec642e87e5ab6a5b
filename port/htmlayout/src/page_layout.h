// A document laid out for one page geometry, as the layout process hands it to the engine: where
// each page starts, the table headers drawn again on later pages, everything the document draws,
// and the fonts and decoded images that drawing needs.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "port/htmlayout/src/display_list.h"

namespace htmlayout {

// No real report comes near ten thousand sheets; a document that measures more is refused
// before a page of it is drawn or sent to the printer.
constexpr size_t max_pages = 10000;

// Browsers draw no font larger than this many pixels.
constexpr int max_font_size = 10000;

struct page_slice {
    int top;
    int height;
    int header;  // the table header drawn again above the slice, -1 for none
};

// The header rows of a table that runs over several pages, drawn again at the top of every page
// that starts inside the table below them.
struct header_rows {
    int top;  // the header rows' vertical extent, CSS pixels
    int bottom;
    int table_bottom;
};

// A font as litehtml asked for it, with the metrics the layout used.
struct font_face {
    std::string families;  // a pango family list
    int size;              // pixels
    int weight;
    bool italic;
    bool underline;
    bool line_through;
    bool overline;
    int ascent;
    int descent;
};

struct surface_deleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using surface_ptr = std::unique_ptr<cairo_surface_t, surface_deleter>;

// A decoded image, by the source the document names it with.
struct image_pixels {
    std::string src;
    surface_ptr surface;  // premultiplied ARGB
};

struct page_layout {
    std::vector<page_slice> pages;
    std::vector<header_rows> headers;
    display_list display;
    std::map<uint64_t, font_face> fonts;  // by the id the display list's texts name
    std::vector<image_pixels> images;     // those the display list draws
};

struct link_area {
    litehtml::position box;
    std::string href;
};

}  // namespace htmlayout
