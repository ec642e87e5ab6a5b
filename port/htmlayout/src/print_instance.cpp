#include "port/htmlayout/src/print_instance.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "port/htmlayout/src/handle_registry.h"
#include "port/htmlayout/src/markup_limits.h"
#include "port/htmlayout/src/parse_guard.h"
#include "port/htmlayout/src/table_sections.h"

extern const char htmlayout_master_css[];

namespace htmlayout {
namespace {

bool is_blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// The parser takes a C string; a NUL inside the markup becomes U+FFFD instead of cutting the
// document short.
std::string without_nul(const std::string& markup) {
    std::string text;
    text.reserve(markup.size());
    for (char c : markup) {
        if (c == '\0') {
            text += "\xEF\xBF\xBD";
        } else {
            text.push_back(c);
        }
    }
    return text;
}

litehtml::media_type media_type_of(const std::string& name) {
    static const struct {
        const char* name;
        litehtml::media_type type;
    } types[] = {{"all", litehtml::media_type_all},
                 {"screen", litehtml::media_type_screen},
                 {"print", litehtml::media_type_print},
                 {"braille", litehtml::media_type_braille},
                 {"embossed", litehtml::media_type_embossed},
                 {"handheld", litehtml::media_type_handheld},
                 {"projection", litehtml::media_type_projection},
                 {"speech", litehtml::media_type_speech},
                 {"tty", litehtml::media_type_tty},
                 {"tv", litehtml::media_type_tv}};
    for (const auto& t : types) {
        if (name == t.name) return t.type;
    }
    return litehtml::media_type_screen;
}

bool forces_break(const litehtml::element::ptr& element, const char* legacy, const char* modern) {
    const std::string old_style = element->get_style_property(legacy, false, "");
    const std::string new_style = element->get_style_property(modern, false, "");
    return old_style == "always" || old_style == "left" || old_style == "right" ||
           new_style == "page" || new_style == "left" || new_style == "right" ||
           new_style == "recto" || new_style == "verso" || new_style == "always";
}

// What decides where pages end: the vertical extents a cut should not go through (lines of text,
// images, table cells and rows, each with its padding and borders), and the breaks the page's
// CSS asks for (page-break-before/after, break-before/after).
struct page_constraints {
    std::vector<std::pair<int, int>> boxes;
    std::vector<int> breaks;
};

void collect_constraints(const litehtml::element::ptr& root, page_constraints& found) {
    // Without recursion: the document's depth is bounded, but not by this function's stack.
    std::vector<litehtml::element::ptr> pending{root};
    while (!pending.empty()) {
        const litehtml::element::ptr element = std::move(pending.back());
        pending.pop_back();
        if (!element->is_visible()) continue;
        const size_t children = element->get_children_count();
        const litehtml::style_display display = element->get_display();
        const bool whole =
            display == litehtml::display_table_row || display == litehtml::display_table_cell;
        const litehtml::position p = element->get_placement();
        const int top = p.y - element->padding_top() - element->border_top();
        const int bottom = p.y + p.height + element->padding_bottom() + element->border_bottom();
        if (children == 0 || whole) {
            if (bottom > top) found.boxes.emplace_back(top, bottom);
        }
        if (display != litehtml::display_inline_text) {
            if (forces_break(element, "page-break-before", "break-before")) {
                found.breaks.push_back(top);
            }
            if (forces_break(element, "page-break-after", "break-after")) {
                found.breaks.push_back(bottom);
            }
        }
        for (size_t i = children; i > 0; --i) {
            pending.push_back(element->get_child(static_cast<int>(i - 1)));
        }
    }
}

// The box an element covers: inline elements have no box of their own, only their content.
litehtml::position covered_box(const litehtml::element::ptr& element) {
    litehtml::position box;
    bool empty = true;
    std::vector<litehtml::element::ptr> pending{element};
    while (!pending.empty()) {
        const litehtml::element::ptr current = std::move(pending.back());
        pending.pop_back();
        const litehtml::position p = current->get_placement();
        if (p.width > 0 && p.height > 0) {
            if (empty) {
                box = p;
                empty = false;
            } else {
                const int left = std::min(box.x, p.x), top = std::min(box.y, p.y);
                const int right = std::max(box.x + box.width, p.x + p.width);
                const int bottom = std::max(box.y + box.height, p.y + p.height);
                box = litehtml::position(left, top, right - left, bottom - top);
            }
        }
        for (size_t i = 0; i < current->get_children_count(); ++i) {
            pending.push_back(current->get_child(static_cast<int>(i)));
        }
    }
    return box;
}

}  // namespace

print_instance::print_instance() {
    context_.load_master_stylesheet(htmlayout_master_css);
    container_.set_resource_source([this](const std::string& uri, std::string& bytes) {
        if (!notify) return false;
        NMHL_LOAD_DATA record{HLN_LOAD_DATA, uri.c_str(), nullptr, 0};
        notify(HLN_LOAD_DATA, &record, tag);
        if (!record.outData || record.outDataSize == 0) return false;
        bytes.assign(static_cast<const char*>(record.outData), record.outDataSize);
        return true;
    });
}

print_instance::~print_instance() { forget_document(); }

void print_instance::set_media_type(const std::string& name) {
    media_type_ = name;
    container_.set_media_type(media_type_of(name));
    media_changed_ = true;
}

void print_instance::forget_document() {
    for (auto& entry : refs_) unregister_element(entry.second.get());
    refs_.clear();
    document_.reset();
    pages_.clear();
    headers_.clear();
    display_.clear();
    page_items_.clear();
    links_.clear();
    page_links_.clear();
    links_found_ = false;
    container_.forget_images();
    scaled_width_ = viewport_width_ = 0;
}

HPRESULT print_instance::load(const std::string& markup) {
    forget_document();
    if (is_blank(markup)) return HPR_INVALID_FORMAT;
    const std::string text = without_nul(markup);
    // Markup that nests too deep or holds too much is refused before the parser starts: both
    // the parse and the layout would cost more than any real document.
    if (!markup_within_limits(text, document_limits)) return HPR_INVALID_FORMAT;
    parse_guard guard;
    litehtml::document::ptr document =
        litehtml::document::createFromUTF8(text.c_str(), &container_, &context_);
    if (guard.refused() || !document || !document->root()) return HPR_INVALID_FORMAT;
    document_ = std::move(document);
    media_changed_ = true;
    return HPR_OK;
}

HPRESULT print_instance::measure(int scaled_width, int viewport_width, int viewport_height,
                                 int& pages) {
    pages = 0;
    pages_.clear();
    headers_.clear();
    display_.clear();
    page_items_.clear();
    page_links_.clear();
    if (!document_) return HPR_INVALID_STATE;
    if (scaled_width <= 0 || viewport_width <= 0 || viewport_height <= 0) {
        return HPR_INVALID_PARAMETER;
    }
    const int page_height = std::max<int>(
        1,
        static_cast<int>(static_cast<long long>(viewport_height) * scaled_width / viewport_width));
    container_.set_page(scaled_width, page_height);
    // The page box is the viewport of media queries: a new geometry may change the styles.
    document_->media_changed();
    media_changed_ = false;
    document_->render(scaled_width);
    scaled_width_ = scaled_width;
    viewport_width_ = viewport_width;
    find_headers(page_height);
    cut_pages(page_height);
    record_pages();
    pages = static_cast<int>(pages_.size());
    return HPR_OK;
}

void print_instance::find_headers(int page_height) {
    headers_.clear();
    std::vector<litehtml::element::ptr> pending{document_->root()};
    while (!pending.empty()) {
        const litehtml::element::ptr element = std::move(pending.back());
        pending.pop_back();
        if (!element->is_visible()) continue;
        for (size_t i = 0; i < element->get_children_count(); ++i) {
            pending.push_back(element->get_child(static_cast<int>(i)));
        }
        const litehtml::element::ptr header = header_group_of(element);
        if (!header) continue;
        // Row groups and rows have no box of their own in litehtml: the cells tell where the
        // header rows are.
        int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
        std::vector<litehtml::element::ptr> cells{header};
        while (!cells.empty()) {
            const litehtml::element::ptr cell = std::move(cells.back());
            cells.pop_back();
            if (cell->get_display() == litehtml::display_table_cell) {
                const litehtml::position p = cell->get_placement();
                top = std::min(top, p.y - cell->padding_top() - cell->border_top());
                bottom = std::max(bottom,
                                  p.y + p.height + cell->padding_bottom() + cell->border_bottom());
                continue;
            }
            for (size_t i = 0; i < cell->get_children_count(); ++i) {
                cells.push_back(cell->get_child(static_cast<int>(i)));
            }
        }
        const litehtml::position table = element->get_placement();
        const int table_bottom =
            table.y + table.height + element->padding_bottom() + element->border_bottom();
        // A header that takes half a page is not worth repeating.
        if (bottom > top && bottom - top <= page_height / 2 && table_bottom > bottom) {
            headers_.push_back(repeated_header{top, bottom, table_bottom, {}});
        }
    }
}

int print_instance::header_at(int top) const {
    // The innermost table: the one whose header ends lowest.
    int found = -1;
    for (size_t i = 0; i < headers_.size(); ++i) {
        const repeated_header& h = headers_[i];
        if (h.bottom <= top && top < h.table_bottom &&
            (found < 0 || h.bottom > headers_[found].bottom)) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

void print_instance::cut_pages(int page_height) {
    const int height = document_->height();
    if (height <= 0) return;
    page_constraints found;
    collect_constraints(document_->root(), found);
    std::sort(found.breaks.begin(), found.breaks.end());
    std::sort(found.boxes.begin(), found.boxes.end());
    // Cells of a collapsed table share their border: a box that reaches this little past the
    // cut is not cut through. Without it every row would push the cut onto the row before.
    const int shared_edge = 2;
    int top = 0;
    while (top < height) {
        const int header = header_at(top);
        const int room = header < 0
                             ? page_height
                             : page_height - (headers_[header].bottom - headers_[header].top);
        int cut = top + room;
        auto forced = std::upper_bound(found.breaks.begin(), found.breaks.end(), top);
        if (forced != found.breaks.end() && *forced <= cut) {
            cut = *forced;
        } else if (cut < height) {
            // Move the cut up to the top of whatever it would slice through, unless that thing
            // is taller than a page and must be sliced anyway. Only boxes that start on this
            // page can be in the way; from the lowest up, each one in the way lifts the cut.
            auto box = std::lower_bound(found.boxes.begin(), found.boxes.end(),
                                        std::make_pair(cut, std::numeric_limits<int>::min()));
            while (box != found.boxes.begin()) {
                --box;
                if (box->first <= top) break;
                if (box->first < cut && box->second > cut + shared_edge &&
                    box->second - box->first <= room) {
                    cut = box->first;
                }
            }
        }
        int extent = cut - top;
        if (next_page) {
            int asked = extent;
            next_page(tag, top, &asked);
            if (asked >= 1 && asked <= extent) extent = asked;
        }
        pages_.push_back(page_slice{top, extent, header});
        top += extent;
    }
}

std::pair<size_t, size_t> print_instance::pages_reached(int top, int bottom) const {
    if (bottom <= top) return {0, 0};
    // The first page that ends below top, then every page that starts above bottom.
    auto first =
        std::upper_bound(pages_.begin(), pages_.end(), top,
                         [](int y, const page_slice& page) { return y < page.top + page.height; });
    auto last = first;
    while (last != pages_.end() && last->top < bottom) ++last;
    return {static_cast<size_t>(first - pages_.begin()),
            static_cast<size_t>(last - pages_.begin())};
}

void print_instance::record_pages() {
    display_.clear();
    page_items_.assign(pages_.size(), {});
    links_found_ = false;
    if (pages_.empty()) return;
    // Everything the document draws, wherever it lies: what no page shows is left out below.
    const int far = std::numeric_limits<int>::max() / 4;
    const litehtml::position everything(-far, -far, 2 * far, 2 * far);
    container_.record_into(&display_);
    document_->draw(0, 0, 0, &everything);
    container_.record_into(nullptr);
    for (size_t i = 0; i < display_.items.size(); ++i) {
        const auto reached = pages_reached(display_.items[i].top, display_.items[i].bottom);
        for (size_t page = reached.first; page < reached.second; ++page) {
            page_items_[page].push_back(static_cast<uint32_t>(i));
        }
    }
    // A header's items come from the pages that its rows lie on.
    for (repeated_header& header : headers_) {
        const auto reached = pages_reached(header.top, header.bottom);
        for (size_t page = reached.first; page < reached.second; ++page) {
            for (uint32_t i : page_items_[page]) {
                const display_list::item& item = display_.items[i];
                if (item.top < header.bottom && item.bottom > header.top) {
                    header.items.push_back(i);
                }
            }
        }
        std::sort(header.items.begin(), header.items.end());
        header.items.erase(std::unique(header.items.begin(), header.items.end()),
                           header.items.end());
    }
}

void print_instance::find_links() {
    links_found_ = true;
    links_.clear();
    page_links_.assign(pages_.size(), {});
    for (const auto& link : document_->root()->select_all("a[href]")) {
        const litehtml::position box = covered_box(link);
        if (box.width <= 0) continue;
        const auto reached = pages_reached(box.y, box.y + box.height);
        if (reached.first == reached.second) continue;
        links_.push_back(link_area{box, link->get_attr("href", "")});
        for (size_t page = reached.first; page < reached.second; ++page) {
            page_links_[page].push_back(static_cast<uint32_t>(links_.size() - 1));
        }
    }
}

HPRESULT print_instance::render(cairo_t* cr, int x, int y, int page) {
    if (!document_ || pages_.empty()) return HPR_INVALID_STATE;
    if (page < 0 || page >= static_cast<int>(pages_.size())) return HPR_INVALID_PARAMETER;
    const page_slice& slice = pages_[page];
    const double scale = static_cast<double>(viewport_width_) / scaled_width_;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    int offset = 0;
    if (slice.header >= 0) {
        const repeated_header& header = headers_[slice.header];
        offset = header.bottom - header.top;
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, scaled_width_, offset);
        cairo_clip(cr);
        cairo_translate(cr, 0, -header.top);
        container_.replay(cr, display_, header.items);
        cairo_restore(cr);
    }
    cairo_rectangle(cr, 0, offset, scaled_width_, slice.height);
    cairo_clip(cr);
    cairo_translate(cr, 0, offset - slice.top);
    container_.replay(cr, display_, page_items_[page]);
    cairo_restore(cr);
    report_hyperlinks(page, x, y, scale);
    return HPR_OK;
}

void print_instance::report_hyperlinks(int page, int x, int y, double scale) {
    if (!hyperlink_area) return;
    // Looked up once per layout, the first time a page is drawn for a client that wants them.
    if (!links_found_) find_links();
    const page_slice& slice = pages_[page];
    const int offset =
        slice.header < 0 ? 0 : headers_[slice.header].bottom - headers_[slice.header].top;
    for (uint32_t index : page_links_[page]) {
        const litehtml::position& p = links_[index].box;
        const int top = std::max(p.y, slice.top);
        const int bottom = std::min(p.y + p.height, slice.top + slice.height);
        if (bottom <= top) continue;
        RECT area;
        area.left = x + static_cast<LONG>(p.x * scale);
        area.right = x + static_cast<LONG>((p.x + p.width) * scale);
        area.top = y + static_cast<LONG>((top - slice.top + offset) * scale);
        area.bottom = y + static_cast<LONG>((bottom - slice.top + offset) * scale);
        hyperlink_area(tag, &area, links_[index].href.c_str());
    }
}

element_ref* print_instance::root() { return document_ ? ref_of(document_->root()) : nullptr; }

element_ref* print_instance::ref_of(const litehtml::element::ptr& element) {
    if (!element) return nullptr;
    auto& slot = refs_[element.get()];
    if (!slot) {
        slot = std::make_unique<element_ref>(element_ref{this, element, 0});
        register_element(slot.get());
    }
    return slot.get();
}

}  // namespace htmlayout
