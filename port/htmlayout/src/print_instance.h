// One print-engine instance: a document, its layout for one page geometry, and its pages.
//
// The markup never enters the engine's process: it is parsed and laid out in a layout process of
// its own (layout_process.h), which hands back the pages and what they draw. The instance draws
// the pages from that, and asks the process for element look-ups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlayout.h"
#include "port/htmlayout/src/display_list.h"
#include "port/htmlayout/src/layout_process.h"
#include "port/htmlayout/src/page_layout.h"
#include "port/htmlayout/src/page_painter.h"

namespace htmlayout {

class print_instance;

// What an HELEMENT points to: an element of an instance's current document, by the number the
// layout process gave it.
struct element_ref {
    print_instance* owner;
    uint32_t number;
    int uses = 0;
};

class print_instance {
public:
    print_instance() = default;
    ~print_instance();
    print_instance(const print_instance&) = delete;
    print_instance& operator=(const print_instance&) = delete;

    LPVOID tag = nullptr;
    HTMPRINT_NOTIFY_CALLBACK notify = nullptr;
    HTMPRINT_HYPERLINK_AREA_CALLBACK hyperlink_area = nullptr;
    HTMPRINT_NEXT_PAGE_CALLBACK next_page = nullptr;

    void set_media_type(const std::string& name) { media_type_ = name; }
    HPRESULT load(const char* markup, size_t size);
    HPRESULT measure(int scaled_width, int viewport_width, int viewport_height, int& pages);
    HPRESULT render(cairo_t* cr, int x, int y, int page);

    // Null without a document.
    element_ref* root();
    // The elements under element that match selector; false when the document is gone.
    bool select(const element_ref& element, const std::string& selector,
                std::vector<element_ref*>& found);
    bool text(const element_ref& element, std::string& text);

private:
    struct repeated_header {
        header_rows rows;
        std::vector<uint32_t> items;  // of display_, in drawing order
    };

    void forget_document();
    void forget_layout();
    // Asks the layout process; read takes the answer. False, with the document forgotten, when
    // the process gave no fitting answer.
    bool ask(const message& request, const layout_process::answer_reader& read);
    element_ref* ref_of(uint32_t number);
    // Sorts what the layout draws, and the links, by page.
    void sort_by_page();
    void find_links();
    // The pages that the vertical extent [top, bottom) reaches into, as indices [first, last).
    std::pair<size_t, size_t> pages_reached(int top, int bottom) const;
    void report_hyperlinks(int page, int x, int y, double scale);

    std::string media_type_ = "screen";
    std::unique_ptr<layout_process> process_;
    // Element handles given out for the current document, by number.
    std::unordered_map<uint32_t, std::unique_ptr<element_ref>> refs_;
    // The last measure.
    int scaled_width_ = 0;
    int viewport_width_ = 0;
    std::vector<page_slice> pages_;
    std::vector<repeated_header> headers_;
    display_list display_;
    page_painter painter_;
    // Per page, the items of display_ and the links that reach into it, in drawing order.
    std::vector<std::vector<uint32_t>> page_items_;
    std::vector<link_area> links_;
    std::vector<std::vector<uint32_t>> page_links_;
    bool links_found_ = false;
};

}  // namespace htmlayout
