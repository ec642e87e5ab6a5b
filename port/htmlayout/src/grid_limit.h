// The grids litehtml builds for a document's tables, bounded before they are built.
//
// litehtml gives every table a grid of rows by columns, each column as wide as the widest row,
// a row's width counting the columns its cells span and those that cells of rows above span
// down into. A few rows of wide cells, or cells each spanning all the rows below, make a grid of
// billions of cells from a kilobyte of markup. The document's root counts the cells of every
// grid, row by row with litehtml's own iterators, just before litehtml builds them, and a
// document whose grids would hold more is refused.
#pragma once

#include <litehtml.h>

#include <cstddef>
#include <memory>

namespace htmlayout {

// A table of fifty thousand rows of twenty columns.
constexpr size_t max_grid_cells = 1000 * 1000;

// The element litehtml makes for a document's root (the html element).
std::shared_ptr<litehtml::element> create_document_root(
    const std::shared_ptr<litehtml::document>& doc);

// False when root is such a root and found the document's grids too large to build.
bool grids_within_limits(const litehtml::element::ptr& root);

}  // namespace htmlayout
