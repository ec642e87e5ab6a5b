// A document in the layout process: parsed within bounds, laid out for a page geometry, cut into
// pages and drawn once into a display list; and its elements, for the engine's look-ups.
#pragma once

#include <litehtml.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlayout.h"
#include "port/htmlayout/src/page_layout.h"
#include "port/htmlayout/src/pango_container.h"

namespace htmlayout {

class layout_document {
public:
    // Asked while the document loads: the bytes of a resource it refers to; false for none.
    using resource_source = pango_container::resource_source;
    // Told where each page is about to be cut; may shorten the extent.
    using page_cut_hook = std::function<void(int top, int* extent)>;

    layout_document();
    layout_document(const layout_document&) = delete;
    layout_document& operator=(const layout_document&) = delete;

    void set_resource_source(resource_source source);
    void set_decode_watch(pango_container::decode_watch watch);
    void set_media_type(const std::string& name);

    // HPR_INVALID_FORMAT for markup that holds no document, nests too deep, holds too much or
    // would cost the parse more than its budget.
    HPRESULT load(const std::string& markup);
    // Lays the document out scaled_width CSS pixels wide, cut into pages page_height high.
    // HPR_INVALID_FORMAT, with nothing laid out, for a document of more than max_pages pages.
    HPRESULT measure(int scaled_width, int page_height, const page_cut_hook& cut_hook,
                     page_layout& layout);
    // The links of the last measure's layout, each with the box it covers.
    std::vector<link_area> links() const;

    // Elements by number, for the engine's look-ups; 0 is none.
    uint32_t root();
    std::vector<uint32_t> select(uint32_t element, const std::string& selector);
    bool text(uint32_t element, std::string& text) const;

private:
    void find_headers(int page_height);
    // The header to repeat on a page that starts at top, -1 for none.
    int header_at(int top) const;
    bool cut_pages(int page_height, const page_cut_hook& cut_hook);
    uint32_t number_of(const litehtml::element::ptr& element);

    pango_container container_;
    litehtml::context context_;
    litehtml::document::ptr document_;
    std::vector<page_slice> pages_;
    std::vector<header_rows> headers_;
    std::vector<litehtml::element::ptr> elements_;  // by number - 1
    std::unordered_map<const litehtml::element*, uint32_t> numbers_;
};

}  // namespace htmlayout
