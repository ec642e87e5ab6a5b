// One print-engine instance: a document, its layout for one page geometry, and its pages.
#pragma once

#include <litehtml.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlayout.h"
#include "port/htmlayout/src/display_list.h"
#include "port/htmlayout/src/pango_container.h"

namespace htmlayout {

class print_instance;

// What an HELEMENT points to: an element of an instance's current document.
struct element_ref {
    print_instance* owner;
    litehtml::element::ptr element;
    int uses = 0;
};

class print_instance {
public:
    print_instance();
    ~print_instance();
    print_instance(const print_instance&) = delete;
    print_instance& operator=(const print_instance&) = delete;

    LPVOID tag = nullptr;
    HTMPRINT_NOTIFY_CALLBACK notify = nullptr;
    HTMPRINT_HYPERLINK_AREA_CALLBACK hyperlink_area = nullptr;
    HTMPRINT_NEXT_PAGE_CALLBACK next_page = nullptr;

    void set_media_type(const std::string& name);
    HPRESULT load(const std::string& markup);
    HPRESULT measure(int scaled_width, int viewport_width, int viewport_height, int& pages);
    HPRESULT render(cairo_t* cr, int x, int y, int page);

    // Null without a document.
    element_ref* root();
    element_ref* ref_of(const litehtml::element::ptr& element);

private:
    struct page_slice {
        int top;
        int height;
        int header;  // the table header drawn again above the slice, -1 for none
    };
    // The header rows of a table that runs over several pages, drawn again at the top of every
    // page that starts inside the table below them.
    struct repeated_header {
        int top;  // the header rows' vertical extent, CSS pixels
        int bottom;
        int table_bottom;
        std::vector<uint32_t> items;  // of display_, in drawing order
    };
    struct link_area {
        litehtml::position box;
        std::string href;
    };

    void forget_document();
    void find_headers(int page_height);
    // The header to repeat on a page that starts at top, -1 for none.
    int header_at(int top) const;
    void cut_pages(int page_height);
    // Draws the document once into display_ and sorts what was drawn, and the links, by page.
    void record_pages();
    void find_links();
    // The pages that the vertical extent [top, bottom) reaches into, as indices [first, last).
    std::pair<size_t, size_t> pages_reached(int top, int bottom) const;
    void report_hyperlinks(int page, int x, int y, double scale);

    pango_container container_;
    litehtml::context context_;
    litehtml::document::ptr document_;
    std::string media_type_ = "screen";
    bool media_changed_ = false;
    // Element handles given out for the current document, by element.
    std::unordered_map<const litehtml::element*, std::unique_ptr<element_ref>> refs_;
    // The last measure.
    int scaled_width_ = 0;
    int viewport_width_ = 0;
    std::vector<page_slice> pages_;
    std::vector<repeated_header> headers_;
    display_list display_;
    // Per page, the items of display_ and the links that reach into it, in drawing order.
    std::vector<std::vector<uint32_t>> page_items_;
    std::vector<link_area> links_;
    std::vector<std::vector<uint32_t>> page_links_;
    bool links_found_ = false;
};

}  // namespace htmlayout
