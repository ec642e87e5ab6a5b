#include "port/htmlayout/src/layout_document.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "port/htmlayout/src/bounded_parse.h"
#include "port/htmlayout/src/grid_limit.h"
#include "port/htmlayout/src/markup_limits.h"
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

layout_document::layout_document() { context_.load_master_stylesheet(htmlayout_master_css); }

void layout_document::set_resource_source(resource_source source) {
    container_.set_resource_source(std::move(source));
}

void layout_document::set_decode_watch(pango_container::decode_watch watch) {
    container_.set_decode_watch(std::move(watch));
}

void layout_document::set_media_type(const std::string& name) {
    container_.set_media_type(media_type_of(name));
}

HPRESULT layout_document::load(const std::string& markup) {
    document_.reset();
    elements_.clear();
    numbers_.clear();
    container_.forget_images();
    if (is_blank(markup)) return HPR_INVALID_FORMAT;
    const std::string text = without_nul(markup);
    // A fast first look: markup that plainly nests too deep or holds too much is refused before
    // the parser starts.
    if (!markup_within_limits(text, document_limits)) return HPR_INVALID_FORMAT;
    // The parse itself is bounded, and its tree checked exactly, before litehtml walks it.
    const std::unique_ptr<parsed_markup> parsed =
        parse_markup(text, parse_budget_for(text.size()), document_limits);
    if (parsed->outcome() != parse_outcome::parsed) return HPR_INVALID_FORMAT;
    const parse_handover handover(*parsed);
    litehtml::document::ptr document =
        litehtml::document::createFromUTF8(text.c_str(), &container_, &context_);
    if (!document || !document->root() || !grids_within_limits(document->root())) {
        return HPR_INVALID_FORMAT;
    }
    document_ = std::move(document);
    return HPR_OK;
}

HPRESULT layout_document::measure(int scaled_width, int page_height, const page_cut_hook& cut_hook,
                                  page_layout& layout) {
    layout = page_layout();
    pages_.clear();
    headers_.clear();
    if (!document_) return HPR_INVALID_STATE;
    if (scaled_width <= 0 || page_height <= 0) return HPR_INVALID_PARAMETER;
    container_.set_page(scaled_width, page_height);
    // The page box is the viewport of media queries: a new geometry may change the styles.
    document_->media_changed();
    document_->render(scaled_width);
    find_headers(page_height);
    if (!cut_pages(page_height, cut_hook)) {
        pages_.clear();
        headers_.clear();
        return HPR_INVALID_FORMAT;
    }
    if (!pages_.empty()) {
        // Everything the document draws, wherever it lies: what no page shows is left out when
        // the pages are drawn.
        const int far = std::numeric_limits<int>::max() / 4;
        const litehtml::position everything(-far, -far, 2 * far, 2 * far);
        container_.record_into(&layout.display);
        document_->draw(0, 0, 0, &everything);
        container_.record_into(nullptr);
    }
    layout.pages = pages_;
    layout.headers = headers_;
    layout.fonts = container_.fonts();
    layout.images = container_.images_drawn(layout.display);
    return HPR_OK;
}

void layout_document::find_headers(int page_height) {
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
            headers_.push_back(header_rows{top, bottom, table_bottom});
        }
    }
}

int layout_document::header_at(int top) const {
    // The innermost table: the one whose header ends lowest.
    int found = -1;
    for (size_t i = 0; i < headers_.size(); ++i) {
        const header_rows& h = headers_[i];
        if (h.bottom <= top && top < h.table_bottom &&
            (found < 0 || h.bottom > headers_[found].bottom)) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

bool layout_document::cut_pages(int page_height, const page_cut_hook& cut_hook) {
    const int height = document_->height();
    if (height <= 0) return true;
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
        if (cut_hook) {
            int asked = extent;
            cut_hook(top, &asked);
            if (asked >= 1 && asked <= extent) extent = asked;
        }
        // A page more than the most a document may have: nothing of it will print.
        if (pages_.size() == max_pages) return false;
        pages_.push_back(page_slice{top, extent, header});
        top += extent;
    }
    return true;
}

std::vector<link_area> layout_document::links() const {
    std::vector<link_area> found;
    if (!document_ || pages_.empty()) return found;
    for (const auto& link : document_->root()->select_all("a[href]")) {
        const litehtml::position box = covered_box(link);
        if (box.width <= 0 || box.height <= 0) continue;
        found.push_back(link_area{box, link->get_attr("href", "")});
    }
    return found;
}

uint32_t layout_document::number_of(const litehtml::element::ptr& element) {
    if (!element) return 0;
    auto known = numbers_.find(element.get());
    if (known != numbers_.end()) return known->second;
    elements_.push_back(element);
    const auto number = static_cast<uint32_t>(elements_.size());
    numbers_.emplace(element.get(), number);
    return number;
}

uint32_t layout_document::root() { return document_ ? number_of(document_->root()) : 0; }

std::vector<uint32_t> layout_document::select(uint32_t element, const std::string& selector) {
    std::vector<uint32_t> found;
    if (element == 0 || element > elements_.size()) return found;
    for (const auto& match : elements_[element - 1]->select_all(litehtml::tstring(selector))) {
        found.push_back(number_of(match));
    }
    return found;
}

bool layout_document::text(uint32_t element, std::string& text) const {
    if (element == 0 || element > elements_.size()) return false;
    text.clear();
    elements_[element - 1]->get_text(text);
    return true;
}

}  // namespace htmlayout
