// Tables whose header and footer groups are laid out as rows of the table itself.
//
// litehtml takes into a table's grid only the rows of its row groups. An element displayed as
// table-header-group or table-footer-group is instead wrapped in anonymous boxes and drawn over
// the table's first row. Here such a group lays out as a row group, and its table puts the first
// header group before every other row and the first footer group after them.
#pragma once

#include <litehtml.h>

#include <memory>

namespace htmlayout {

// The element litehtml should make for tag_name, or null when its own is right.
std::shared_ptr<litehtml::element> create_table_element(
    const char* tag_name, const std::shared_ptr<litehtml::document>& doc);

// The header group that table lays out before its other rows, or null.
litehtml::element::ptr header_group_of(const litehtml::element::ptr& table);

}  // namespace htmlayout
