// What a document may cost before it is laid out: how deep its tree nests and how many nodes it
// holds. Limits no real document reaches; a document over them is not loaded.
//
// The parser and the layout both take time and memory that grow with the square of the nesting
// depth, and they recurse once per level. Two checks keep them bounded:
// - markup_within_limits: a linear scan of the markup that follows the tree builder's rules
//   closely enough to bound the depth of the tree it will build; it stops at the first level
//   or node over the limits, before the parser has spent anything.
// - tree_within_limits: the parsed tree's exact depth and node count, walked without recursion.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>

namespace htmlayout {

struct markup_limits {
    size_t depth;
    size_t nodes;
};

// No printed document nests 500 elements deep (browsers flatten what goes past 512), and half
// a million nodes is a table of a thousand pages.
constexpr markup_limits document_limits{500, 500000};

bool markup_within_limits(const std::string& markup, const markup_limits& limits);
bool tree_within_limits(const GumboNode* root, const markup_limits& limits);

}  // namespace htmlayout
