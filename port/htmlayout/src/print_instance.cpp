/*
 * Drives a layout process through load, measure and render. Load starts a fresh process and hands
 * it the markup. Measure asks for a layout at one page geometry and keeps its pages, headers and
 * display list. Render replays one page's items through the painter with cairo. Every exchange
 * goes through ask, which also answers the process's own questions for resources and page cuts
 * from the client callbacks, and forgets the document when an exchange fails. Items and links are
 * sorted by page once per layout, and element handles are created on first use, registered, and
 * dropped with the document.
 */
#include "port/htmlayout/src/print_instance.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "port/htmlayout/src/handle_registry.h"

namespace htmlayout {

print_instance::~print_instance() { forget_document(); }

void print_instance::forget_layout() {
    pages_.clear();
    headers_.clear();
    display_.clear();
    painter_.forget();
    page_items_.clear();
    links_.clear();
    page_links_.clear();
    // Links are looked up again, lazily, for the next layout.
    links_found_ = false;
    scaled_width_ = viewport_width_ = 0;
}

void print_instance::forget_document() {
    // Handles are unregistered while they still exist; the clear that follows destroys them.
    for (auto& entry : refs_) unregister_element(entry.second.get());
    refs_.clear();
    forget_layout();
    // Without a process every later ask fails, until load starts a new one.
    process_.reset();
}

bool print_instance::ask(const message& request, const layout_process::answer_reader& read) {
    if (!process_) return false;
    // Answers the questions the process asks during an exchange; a malformed or unknown question
    // is answered false.
    const auto questions = [this](message_kind kind, wire_reader& r, message& reply) {
        if (kind == message_kind::resource_wanted) {
            const std::string uri = r.str();
            // Bytes left over after the uri make the question malformed.
            if (!r.finished()) return false;
            NMHL_LOAD_DATA record{HLN_LOAD_DATA, uri.c_str(), nullptr, 0};
            // The client fills outData and outDataSize if it has the resource; with no notify
            // callback nothing is supplied.
            if (notify) notify(HLN_LOAD_DATA, &record, tag);
            // An absent or empty buffer counts as not supplied, and the reply then carries an
            // empty string.
            const bool supplied = record.outData && record.outDataSize > 0;
            wire_writer w(message_kind::resource);
            w.u8(supplied).str(
                supplied ? std::string(static_cast<const char*>(record.outData), record.outDataSize)
                         : std::string());
            reply = std::move(w.done());
            return true;
        }
        if (kind == message_kind::page_cut) {
            const int top = r.i32();
            int extent = r.i32();
            if (!r.finished()) return false;
            // The client may change the extent proposed for the page starting at top; without
            // next_page it goes back unchanged.
            if (next_page) next_page(tag, top, &extent);
            reply = wire_writer(message_kind::page_extent).i32(extent).done();
            return true;
        }
        return false;
    };
    const bool answered = process_->exchange(request, questions, read);
    // A process that broke off holds no document any more.
    if (!answered) forget_document();
    return answered;
}

HPRESULT print_instance::load(const char* markup, size_t size) {
    forget_document();
    // Each load has a process of its own; if none starts there is no document.
    process_ = layout_process::start(size);
    if (!process_) return HPR_INVALID_STATE;
    HPRESULT result = HPR_INVALID_FORMAT;
    // The markup goes from where it lies.
    const message request =
        wire_writer(message_kind::load).str(media_type_).str_in_place(markup, size).done();
    // The answer's first integer is the result code, and only a loaded answer counts.
    const bool answered = ask(request, [&result](message_kind kind, wire_reader& r) {
        result = r.i32();
        return kind == message_kind::loaded;
    });
    if (!answered) return HPR_INVALID_FORMAT;
    // A document that failed to load is dropped, so later calls report an invalid state.
    if (result != HPR_OK) forget_document();
    return result;
}

HPRESULT print_instance::measure(int scaled_width, int viewport_width, int viewport_height,
                                 int& pages) {
    // Pages stay zero, and the old layout stays gone, on every failure path below.
    pages = 0;
    forget_layout();
    if (!process_) return HPR_INVALID_STATE;
    if (scaled_width <= 0 || viewport_width <= 0 || viewport_height <= 0) {
        return HPR_INVALID_PARAMETER;
    }
    // The page height in scaled pixels keeps the viewport's aspect ratio: a viewport of 800x1000
    // with scaled width 1200 gives 1000*1200/800 = 1500. The product is taken in 64 bits, and the
    // result is at least 1.
    const int page_height = std::max<int>(
        1,
        static_cast<int>(static_cast<long long>(viewport_height) * scaled_width / viewport_width));
    HPRESULT result = HPR_INVALID_FORMAT;
    page_layout layout;
    const message request = wire_writer(message_kind::measure)
                                .str(media_type_)
                                .i32(scaled_width)
                                .i32(page_height)
                                .u8(next_page != nullptr)
                                .done();
    if (!ask(request, [&](message_kind kind, wire_reader& r) {
            result = r.i32();
            // An error result needs no layout after it; a success must carry a readable layout or
            // the answer is rejected.
            return kind == message_kind::measured && (result != HPR_OK || read_layout(r, layout));
        })) {
        return HPR_INVALID_FORMAT;
    }
    if (result != HPR_OK) return result;
    pages_ = std::move(layout.pages);
    for (const header_rows& rows : layout.headers) headers_.push_back(repeated_header{rows, {}});
    display_ = std::move(layout.display);
    painter_.take(layout.fonts, std::move(layout.images));
    scaled_width_ = scaled_width;
    viewport_width_ = viewport_width;
    // Sorting reads pages_ and display_, so it comes after both are in place.
    sort_by_page();
    pages = static_cast<int>(pages_.size());
    return HPR_OK;
}

std::pair<size_t, size_t> print_instance::pages_reached(int top, int bottom) const {
    // An empty or inverted extent reaches no page.
    if (bottom <= top) return {0, 0};
    // The first page that ends below top, then every page that starts above bottom.
    auto first =
        std::upper_bound(pages_.begin(), pages_.end(), top, [](int y, const page_slice& page) {
            return y < static_cast<long long>(page.top) + page.height;
        });
    auto last = first;
    while (last != pages_.end() && last->top < bottom) ++last;
    return {static_cast<size_t>(first - pages_.begin()),
            static_cast<size_t>(last - pages_.begin())};
}

void print_instance::sort_by_page() {
    // Items are visited in index order, so each page's list stays in drawing order.
    page_items_.assign(pages_.size(), {});
    for (size_t i = 0; i < display_.items.size(); ++i) {
        const auto reached = pages_reached(display_.items[i].top, display_.items[i].bottom);
        for (size_t page = reached.first; page < reached.second; ++page) {
            page_items_[page].push_back(static_cast<uint32_t>(i));
        }
    }
    // A header's items come from the pages that its rows lie on.
    for (repeated_header& header : headers_) {
        const auto reached = pages_reached(header.rows.top, header.rows.bottom);
        for (size_t page = reached.first; page < reached.second; ++page) {
            for (uint32_t i : page_items_[page]) {
                const display_list::item& item = display_.items[i];
                // Only items overlapping the header's rows are taken from those pages.
                if (item.top < header.rows.bottom && item.bottom > header.rows.top) {
                    header.items.push_back(i);
                }
            }
        }
        // An item spanning several pages is found once per page, so the list is put back in
        // drawing order and its duplicates removed.
        std::sort(header.items.begin(), header.items.end());
        header.items.erase(std::unique(header.items.begin(), header.items.end()),
                           header.items.end());
    }
}

void print_instance::find_links() {
    // Set first, so a failed look-up is not retried for this layout.
    links_found_ = true;
    links_.clear();
    page_links_.assign(pages_.size(), {});
    std::vector<link_area> found;
    if (!ask(wire_writer(message_kind::links).done(), [&found](message_kind kind, wire_reader& r) {
            return kind == message_kind::link_list && read_links(r, found);
        })) {
        return;
    }
    for (link_area& link : found) {
        const auto reached = pages_reached(link.box.y, link.box.y + link.box.height);
        // Links that reach no page are dropped before they get an index.
        if (reached.first == reached.second) continue;
        links_.push_back(std::move(link));
        for (size_t page = reached.first; page < reached.second; ++page) {
            page_links_[page].push_back(static_cast<uint32_t>(links_.size() - 1));
        }
    }
}

HPRESULT print_instance::render(cairo_t* cr, int x, int y, int page) {
    if (pages_.empty()) return HPR_INVALID_STATE;
    if (page < 0 || page >= static_cast<int>(pages_.size())) return HPR_INVALID_PARAMETER;
    const page_slice& slice = pages_[page];
    // Layout pixels are scaled so that scaled_width_ fills viewport_width_: 1200 drawn into 800
    // gives 2/3.
    const double scale = static_cast<double>(viewport_width_) / scaled_width_;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    int offset = 0;
    // A page with a repeated header draws it at the top, clipped to its height, and moves the
    // page's own content down by that height.
    if (slice.header >= 0) {
        const repeated_header& header = headers_[slice.header];
        offset = header.rows.bottom - header.rows.top;
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, scaled_width_, offset);
        cairo_clip(cr);
        // Moves the header rows from their place in the document to the top of the page.
        cairo_translate(cr, 0, -header.rows.top);
        painter_.replay(cr, display_, header.items);
        cairo_restore(cr);
    }
    cairo_rectangle(cr, 0, offset, scaled_width_, slice.height);
    cairo_clip(cr);
    // Maps the slice's top to just below the header.
    cairo_translate(cr, 0, offset - slice.top);
    painter_.replay(cr, display_, page_items_[page]);
    cairo_restore(cr);
    report_hyperlinks(page, x, y, scale);
    return HPR_OK;
}

void print_instance::report_hyperlinks(int page, int x, int y, double scale) {
    if (!hyperlink_area) return;
    // Looked up once per layout, the first time a page is drawn for a client that wants them.
    if (!links_found_) find_links();
    // No list exists for the page after a failed look-up has forgotten the layout.
    if (static_cast<size_t>(page) >= page_links_.size()) return;
    const page_slice& slice = pages_[page];
    const int offset =
        slice.header < 0 ? 0 : headers_[slice.header].rows.bottom - headers_[slice.header].rows.top;
    for (uint32_t index : page_links_[page]) {
        const litehtml::position& p = links_[index].box;
        // A link cut by the page edge reports only the part inside the slice.
        const int top = std::max(p.y, slice.top);
        const int bottom = std::min(p.y + p.height, slice.top + slice.height);
        if (bottom <= top) continue;
        RECT area;
        area.left = x + static_cast<LONG>(p.x * scale);
        area.right = x + static_cast<LONG>((p.x + p.width) * scale);
        // The same mapping as render: the slice top goes just below the header, then everything is
        // scaled and offset by x and y.
        area.top = y + static_cast<LONG>((top - slice.top + offset) * scale);
        area.bottom = y + static_cast<LONG>((bottom - slice.top + offset) * scale);
        hyperlink_area(tag, &area, links_[index].href.c_str());
    }
}

element_ref* print_instance::ref_of(uint32_t number) {
    // Number zero never gets a handle.
    if (number == 0) return nullptr;
    auto& slot = refs_[number];
    // The first look-up of a number creates and registers its handle; later ones return the same
    // object for as long as the document lives.
    if (!slot) {
        slot = std::make_unique<element_ref>(element_ref{this, number, 0});
        register_element(slot.get());
    }
    return slot.get();
}

namespace {

// Reads an answer of element numbers.
layout_process::answer_reader element_numbers(std::vector<uint32_t>& numbers) {
    return [&numbers](message_kind kind, wire_reader& r) {
        numbers.resize(r.count(4));
        for (uint32_t& number : numbers) number = r.u32();
        // The numbers are read before the kind is checked, but a wrong kind still fails the
        // answer.
        return kind == message_kind::elements;
    };
}

}  // namespace

element_ref* print_instance::root() {
    std::vector<uint32_t> numbers;
    if (!ask(wire_writer(message_kind::root).done(), element_numbers(numbers))) return nullptr;
    // Anything but exactly one number means no root.
    return numbers.size() == 1 ? ref_of(numbers[0]) : nullptr;
}

bool print_instance::select(const element_ref& element, const std::string& selector,
                            std::vector<element_ref*>& found) {
    found.clear();
    std::vector<uint32_t> numbers;
    if (!ask(wire_writer(message_kind::select).u32(element.number).str(selector).done(),
             element_numbers(numbers))) {
        return false;
    }
    for (uint32_t number : numbers) {
        if (element_ref* ref = ref_of(number)) found.push_back(ref);
    }
    return true;
}

bool print_instance::text(const element_ref& element, std::string& text) {
    bool found = false;
    return ask(wire_writer(message_kind::text).u32(element.number).done(),
               [&](message_kind kind, wire_reader& r) {
                   // The text only counts when the process also says it found the element.
                   found = r.u8() != 0;
                   text = r.str();
                   return kind == message_kind::element_text;
               }) &&
           found;
}

}  // namespace htmlayout
