// Boxes with rounded corners and CSS borders, drawn with cairo.
#pragma once

#include <cairo.h>
#include <litehtml.h>

namespace htmlayout {

// Adds box, with its corners rounded by radius, to cr's path.
void rounded_rectangle(cairo_t* cr, const litehtml::position& box,
                       const litehtml::border_radiuses& radius);

// Paints the four sides of borders around box (the border box): each side in its own style
// (solid, double, dotted, dashed, groove, ridge, inset, outset) and colour, the corners rounded
// as borders.radius says, each corner shared by its two sides along the diagonal.
void paint_borders(cairo_t* cr, const litehtml::borders& borders, const litehtml::position& box);

}  // namespace htmlayout
