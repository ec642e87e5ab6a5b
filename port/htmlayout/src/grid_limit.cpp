#include "port/htmlayout/src/grid_limit.h"

#include <litehtml/iterators.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace htmlayout {
namespace {

// The cells of table's grid, as litehtml's table_grid will lay them out: its rows times the
// longest row. Counting stops once it passes cap.
size_t grid_cells(const litehtml::element::ptr& table, size_t cap) {
    litehtml::go_inside_table inside;
    litehtml::table_rows_selector rows_only;
    litehtml::table_cells_selector cells_only;
    size_t rows = 0;
    litehtml::elements_iterator counting(table, &inside, &rows_only);
    for (auto row = counting.next(false); row; row = counting.next(false)) ++rows;
    if (rows == 0) return 0;
    // By column: the last row that a cell of a row above spans down into. As in litehtml, a
    // cell's row span holds only its first column.
    std::vector<size_t> spanned_until;
    size_t longest = 0;
    size_t r = 0;
    litehtml::elements_iterator row_iterator(table, &inside, &rows_only);
    for (auto row = row_iterator.next(false); row; row = row_iterator.next(false), ++r) {
        size_t column = 0;
        litehtml::elements_iterator cell_iterator(row, &inside, &cells_only);
        for (auto cell = cell_iterator.next(); cell; cell = cell_iterator.next(false)) {
            while (column < spanned_until.size() && spanned_until[column] != 0 &&
                   spanned_until[column] >= r) {
                ++column;
                if (column > cap / rows) return cap + 1;
            }
            const int colspan = std::atoi(cell->get_attr("colspan", "1"));
            const int rowspan = std::atoi(cell->get_attr("rowspan", "1"));
            if (rowspan > 1) {
                if (spanned_until.size() <= column) spanned_until.resize(column + 1, 0);
                spanned_until[column] =
                    std::max(spanned_until[column], r + static_cast<size_t>(rowspan) - 1);
            }
            column += static_cast<size_t>(std::max(colspan, 1));
            if (column > cap / rows) return cap + 1;
        }
        longest = std::max(longest, column);
    }
    return rows * longest;
}

class document_root : public litehtml::html_tag {
public:
    explicit document_root(const std::shared_ptr<litehtml::document>& doc) : html_tag(doc) {}

    // litehtml builds every table's grid here, the document's styles known.
    void init() override {
        size_t cells = 0;
        std::vector<litehtml::element::ptr> pending{shared_from_this()};
        while (!pending.empty() && cells <= max_grid_cells) {
            const litehtml::element::ptr element = std::move(pending.back());
            pending.pop_back();
            const litehtml::style_display display = element->get_display();
            if (display == litehtml::display_table || display == litehtml::display_inline_table) {
                cells += grid_cells(element, max_grid_cells - cells);
            }
            for (size_t i = 0; i < element->get_children_count(); ++i) {
                pending.push_back(element->get_child(static_cast<int>(i)));
            }
        }
        grids_fit_ = cells <= max_grid_cells;
        // A refused document is never laid out: its grids are not built at all.
        if (grids_fit_) html_tag::init();
    }

    bool grids_fit() const { return grids_fit_; }

private:
    bool grids_fit_ = true;
};

}  // namespace

std::shared_ptr<litehtml::element> create_document_root(
    const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<document_root>(doc);
}

bool grids_within_limits(const litehtml::element::ptr& root) {
    const auto* known = dynamic_cast<const document_root*>(root.get());
    return !known || known->grids_fit();
}

}  // namespace htmlayout
