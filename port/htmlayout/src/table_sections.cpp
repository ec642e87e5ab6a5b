/*
 * Replaces litehtml's table and table-section elements so that header and footer groups lay out as
 * rows of the table's own grid. create_table_element hands out a sectioned_table for "table" and a
 * table_section for "thead", "tfoot" and "tbody". Each table_section notes in parse_styles whether
 * its computed display was a header or footer group, then relabels itself a plain row group.
 * sectioned_table::init reads those roles to reorder its children before el_table builds the grid,
 * so styles must be parsed before the table is initialised. header_group_of finds the header group
 * again afterwards.
 */
#include "port/htmlayout/src/table_sections.h"

#include <litehtml/el_table.h>
#include <strings.h>

#include <algorithm>

namespace htmlayout {
namespace {

enum class section_role { none, header, footer };

// thead, tfoot (and tbody, which the page's style may turn into either).
class table_section : public litehtml::html_tag {
public:
    explicit table_section(const std::shared_ptr<litehtml::document>& doc) : html_tag(doc) {}

    void parse_styles(bool is_reparse) override {
        html_tag::parse_styles(is_reparse);
        // Cleared on every parse, so a reparse whose style no longer makes this a header or footer
        // drops the old role.
        role_ = section_role::none;
        if (m_display == litehtml::display_table_header_group) {
            role_ = section_role::header;
            // litehtml then takes this section into the grid as an ordinary row group; only role_
            // remembers it was a header.
            m_display = litehtml::display_table_row_group;
        } else if (m_display == litehtml::display_table_footer_group) {
            role_ = section_role::footer;
            m_display = litehtml::display_table_row_group;
        }
    }

    section_role role() const { return role_; }

private:
    section_role role_ = section_role::none;
};

section_role role_of(const litehtml::element::ptr& element) {
    // Only elements made by create_table_element carry a role; an element of any other tag styled
    // as a header group gives none.
    const auto* section = dynamic_cast<const table_section*>(element.get());
    return section ? section->role() : section_role::none;
}

class sectioned_table : public litehtml::el_table {
public:
    explicit sectioned_table(const std::shared_ptr<litehtml::document>& doc) : el_table(doc) {}

    // The grid is built from the children in their order: the first header group moves before
    // every other child, the first footer group after them; any further one stays a row group
    // where it is.
    void init() override {
        auto header = std::find_if(m_children.begin(), m_children.end(), [](const auto& child) {
            return role_of(child) == section_role::header;
        });
        // Moves the header to the front and keeps the others in order: [a, H, b] becomes [H, a,
        // b].
        if (header != m_children.end()) std::rotate(m_children.begin(), header, header + 1);
        auto footer = std::find_if(m_children.begin(), m_children.end(), [](const auto& child) {
            return role_of(child) == section_role::footer;
        });
        // Moves the footer to the end and keeps the others in order: [F, a, b] becomes [a, b, F].
        if (footer != m_children.end()) std::rotate(footer, footer + 1, m_children.end());
        el_table::init();
    }
};

}  // namespace

litehtml::element::ptr header_group_of(const litehtml::element::ptr& table) {
    // Only a sectioned_table has header groups; any other element gives null.
    if (!dynamic_cast<const sectioned_table*>(table.get())) return nullptr;
    // Returns the first child with the header role, which after init is the one moved to the
    // front.
    for (size_t i = 0; i < table->get_children_count(); ++i) {
        litehtml::element::ptr child = table->get_child(static_cast<int>(i));
        if (role_of(child) == section_role::header) return child;
    }
    return nullptr;
}

std::shared_ptr<litehtml::element> create_table_element(
    const char* tag_name, const std::shared_ptr<litehtml::document>& doc) {
    // A null tag name leaves the choice to litehtml.
    if (!tag_name) return nullptr;
    // Case-insensitive, so "TABLE" and "Table" match too.
    if (strcasecmp(tag_name, "table") == 0) return std::make_shared<sectioned_table>(doc);
    if (strcasecmp(tag_name, "thead") == 0 || strcasecmp(tag_name, "tfoot") == 0 ||
        strcasecmp(tag_name, "tbody") == 0) {
        return std::make_shared<table_section>(doc);
    }
    return nullptr;
}

}  // namespace htmlayout
