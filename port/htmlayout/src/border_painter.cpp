#include "port/htmlayout/src/border_painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace htmlayout {
namespace {

// A box with elliptic corners: radii x and y of the top left, top right, bottom right and
// bottom left corner.
struct round_box {
    double x, y, w, h;
    double rx[4], ry[4];
};

// The widths of the sides that are drawn, in the order top, right, bottom, left.
struct side_widths {
    double top, right, bottom, left;
};

enum side { top_side, right_side, bottom_side, left_side };

void add_round_box(cairo_t* cr, const round_box& b) {
    auto corner = [cr](double cx, double cy, double rx, double ry, double from) {
        if (rx <= 0 || ry <= 0) {
            cairo_line_to(cr, cx, cy);
            return;
        }
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(b.x + b.w - b.rx[1], b.y + b.ry[1], b.rx[1], b.ry[1], -M_PI / 2);
    corner(b.x + b.w - b.rx[2], b.y + b.h - b.ry[2], b.rx[2], b.ry[2], 0);
    corner(b.x + b.rx[3], b.y + b.h - b.ry[3], b.rx[3], b.ry[3], M_PI / 2);
    corner(b.x + b.rx[0], b.y + b.ry[0], b.rx[0], b.ry[0], M_PI);
    cairo_close_path(cr);
}

round_box round_box_of(const litehtml::position& box, const litehtml::border_radiuses& r) {
    round_box b{double(box.x),
                double(box.y),
                double(box.width),
                double(box.height),
                {double(r.top_left_x), double(r.top_right_x), double(r.bottom_right_x),
                 double(r.bottom_left_x)},
                {double(r.top_left_y), double(r.top_right_y), double(r.bottom_right_y),
                 double(r.bottom_left_y)}};
    // Radii that do not fit the box shrink together, in proportion.
    double f = 1;
    auto fit = [&f](double length, double a, double b) {
        if (a + b > length && a + b > 0) f = std::min(f, std::max(0.0, length) / (a + b));
    };
    fit(b.w, b.rx[0], b.rx[1]);
    fit(b.w, b.rx[3], b.rx[2]);
    fit(b.h, b.ry[0], b.ry[3]);
    fit(b.h, b.ry[1], b.ry[2]);
    for (int i = 0; i < 4; ++i) {
        b.rx[i] *= f;
        b.ry[i] *= f;
    }
    return b;
}

// The box a fraction of the way from the border box to the padding box; its corners follow the
// outer ones, less the border widths.
round_box inset(const round_box& b, const side_widths& w, double fraction) {
    const double t = w.top * fraction, r = w.right * fraction, bt = w.bottom * fraction,
                 l = w.left * fraction;
    round_box in{b.x + l, b.y + t, std::max(0.0, b.w - l - r), std::max(0.0, b.h - t - bt), {}, {}};
    const double dx[4] = {l, r, r, l}, dy[4] = {t, t, bt, bt};
    for (int i = 0; i < 4; ++i) {
        in.rx[i] = std::max(0.0, b.rx[i] - dx[i]);
        in.ry[i] = std::max(0.0, b.ry[i] - dy[i]);
    }
    return in;
}

// Fills the ring between two fractions of the border's width.
void fill_band(cairo_t* cr, const round_box& outer, const side_widths& w, double from, double to,
               const litehtml::web_color& color) {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
    add_round_box(cr, inset(outer, w, from));
    add_round_box(cr, inset(outer, w, to));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
}

// The part of the border box that belongs to one side: the corners are split along the line
// from the outer to the inner corner.
void clip_to_side(cairo_t* cr, const round_box& b, const side_widths& w, side s) {
    double k = std::numeric_limits<double>::max();
    if (w.left + w.right > 0) k = std::min(k, b.w / (w.left + w.right));
    if (w.top + w.bottom > 0) k = std::min(k, b.h / (w.top + w.bottom));
    if (k == std::numeric_limits<double>::max()) k = 1;
    const double x0 = b.x, y0 = b.y, x1 = b.x + b.w, y1 = b.y + b.h;
    const double il = x0 + w.left * k, ir = x1 - w.right * k, it = y0 + w.top * k,
                 ib = y1 - w.bottom * k;
    const double points[4][8] = {{x0, y0, x1, y0, ir, it, il, it},
                                 {x1, y0, x1, y1, ir, ib, ir, it},
                                 {x1, y1, x0, y1, il, ib, ir, ib},
                                 {x0, y1, x0, y0, il, it, il, ib}};
    const double* p = points[s];
    cairo_move_to(cr, p[0], p[1]);
    for (int i = 2; i < 8; i += 2) cairo_line_to(cr, p[i], p[i + 1]);
    cairo_close_path(cr);
    cairo_clip(cr);
}

// The shadow colour of groove, ridge, inset and outset borders, as browsers darken it; black
// darkens to grey so that its shading shows.
litehtml::web_color darker(const litehtml::web_color& c) {
    if (c.red == 0 && c.green == 0 && c.blue == 0) return litehtml::web_color(84, 84, 84, c.alpha);
    const double v = std::max({c.red, c.green, c.blue}) / 255.0;
    const double m = v > 0 ? std::max(0.0, (v - 0.33) / v) : 0;
    return litehtml::web_color(static_cast<litehtml::byte>(c.red * m),
                               static_cast<litehtml::byte>(c.green * m),
                               static_cast<litehtml::byte>(c.blue * m), c.alpha);
}

bool drawn(const litehtml::border& b) {
    return b.width > 0 && b.style != litehtml::border_style_none &&
           b.style != litehtml::border_style_hidden;
}

// A dotted or dashed side: a dashed stroke along the middle of the side, kept inside the ring.
void stroke_side(cairo_t* cr, const round_box& outer, const side_widths& w, side s,
                 const litehtml::border& b) {
    add_round_box(cr, outer);
    add_round_box(cr, inset(outer, w, 1));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, b.color.red / 255.0, b.color.green / 255.0, b.color.blue / 255.0,
                          b.color.alpha / 255.0);
    cairo_set_line_width(cr, b.width);
    if (b.style == litehtml::border_style_dotted) {
        // Round dots one border width across, as far apart again.
        const double dots[2] = {0, 2.0 * b.width};
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_dash(cr, dots, 2, 0);
    } else {
        const double dash = b.width * 3.0;
        cairo_set_dash(cr, &dash, 1, 0);
    }
    const double x0 = outer.x, y0 = outer.y, x1 = outer.x + outer.w, y1 = outer.y + outer.h;
    const double half = b.width / 2.0;
    const double line[4][4] = {{x0, y0 + half, x1, y0 + half},
                               {x1 - half, y0, x1 - half, y1},
                               {x0, y1 - half, x1, y1 - half},
                               {x0 + half, y0, x0 + half, y1}};
    cairo_move_to(cr, line[s][0], line[s][1]);
    cairo_line_to(cr, line[s][2], line[s][3]);
    cairo_stroke(cr);
}

void paint_side(cairo_t* cr, const round_box& outer, const side_widths& w, side s,
                const litehtml::border& b) {
    const bool top_left = s == top_side || s == left_side;
    switch (b.style) {
        case litehtml::border_style_double:
            if (b.width >= 3) {
                fill_band(cr, outer, w, 0, 1.0 / 3, b.color);
                fill_band(cr, outer, w, 2.0 / 3, 1, b.color);
            } else {
                fill_band(cr, outer, w, 0, 1, b.color);
            }
            break;
        case litehtml::border_style_groove:
        case litehtml::border_style_ridge: {
            // A groove is cut in: its outer half is in shadow at the top and left, lit at the
            // bottom and right; a ridge stands out, the other way round.
            const bool outer_dark = (b.style == litehtml::border_style_groove) == top_left;
            fill_band(cr, outer, w, 0, 0.5, outer_dark ? darker(b.color) : b.color);
            fill_band(cr, outer, w, 0.5, 1, outer_dark ? b.color : darker(b.color));
            break;
        }
        case litehtml::border_style_inset:
        case litehtml::border_style_outset: {
            const bool dark = (b.style == litehtml::border_style_inset) == top_left;
            fill_band(cr, outer, w, 0, 1, dark ? darker(b.color) : b.color);
            break;
        }
        case litehtml::border_style_dotted:
        case litehtml::border_style_dashed:
            stroke_side(cr, outer, w, s, b);
            break;
        default:
            fill_band(cr, outer, w, 0, 1, b.color);
            break;
    }
}

bool same_color(const litehtml::web_color& a, const litehtml::web_color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace

void rounded_rectangle(cairo_t* cr, const litehtml::position& box,
                       const litehtml::border_radiuses& radius) {
    add_round_box(cr, round_box_of(box, radius));
}

void paint_borders(cairo_t* cr, const litehtml::borders& borders, const litehtml::position& box) {
    const litehtml::border* sides[4] = {&borders.top, &borders.right, &borders.bottom,
                                        &borders.left};
    const side_widths w{drawn(borders.top) ? double(borders.top.width) : 0,
                        drawn(borders.right) ? double(borders.right.width) : 0,
                        drawn(borders.bottom) ? double(borders.bottom.width) : 0,
                        drawn(borders.left) ? double(borders.left.width) : 0};
    if (w.top + w.right + w.bottom + w.left <= 0) return;
    const round_box outer = round_box_of(box, borders.radius);
    // The common case, one solid colour all round: the ring in one piece, without seams where
    // the sides meet.
    bool uniform = true;
    for (const litehtml::border* b : sides) {
        uniform = uniform && drawn(*b) && b->style == litehtml::border_style_solid &&
                  same_color(b->color, borders.top.color);
    }
    if (uniform) {
        cairo_save(cr);
        fill_band(cr, outer, w, 0, 1, borders.top.color);
        cairo_restore(cr);
        return;
    }
    for (int s = 0; s < 4; ++s) {
        if (!drawn(*sides[s])) continue;
        cairo_save(cr);
        clip_to_side(cr, outer, w, static_cast<side>(s));
        paint_side(cr, outer, w, static_cast<side>(s), *sides[s]);
        cairo_restore(cr);
    }
}

}  // namespace htmlayout
