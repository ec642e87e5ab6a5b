/*
 * Replays a recorded display list onto a cairo context. take() swaps in the fonts and decoded
 * images of one layout, and replay() then draws the requested items in order. Each item is drawn
 * between a cairo_save in begin_draw, which also intersects the item's clip chain, and a
 * cairo_restore in replay, so no clip, colour or line width carries over to the next item. Text
 * goes through a pango layout owned by the drawing thread; backgrounds, borders and list markers
 * are drawn with cairo paths.
 */
#include "port/htmlayout/src/page_painter.h"

#include <algorithm>
#include <cmath>

#include "port/htmlayout/src/border_painter.h"

namespace htmlayout {
namespace {

// Text is drawn through a layout of the drawing thread's own: the fonts it loads serve every
// page the thread draws, whatever the document, and nothing of it is shared between threads.
PangoLayout* thread_text_layout() {
    thread_local gobject_ptr<PangoContext> context = make_text_context();
    thread_local gobject_ptr<PangoLayout> layout(pango_layout_new(context.get()));
    return layout.get();
}

// litehtml keeps each channel as 0 to 255 and cairo wants 0 to 1, so a red of 128 becomes about
// 0.502.
void set_color(cairo_t* cr, const litehtml::web_color& color) {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

}  // namespace

void page_painter::take(const std::map<uint64_t, font_face>& fonts,
                        std::vector<image_pixels> images) {
    // Clearing first drops every font and image of the previous layout, so ids or sources that the
    // new layout lacks resolve to nothing.
    forget();
    for (const auto& entry : fonts) {
        font& f = fonts_[entry.first];
        f.description = font_description(entry.second);
        f.face = entry.second;
    }
    // A source named twice keeps the later surface. The surfaces move out of the by-value vector,
    // so the painter owns them from here on.
    for (image_pixels& image : images) images_[image.src] = std::move(image.surface);
}

void page_painter::forget() {
    fonts_.clear();
    images_.clear();
}

cairo_surface_t* page_painter::image(const std::string& src) const {
    auto it = images_.find(src);
    return it == images_.end() ? nullptr : it->second.get();
}

void page_painter::begin_draw(cairo_t* cr, const display_list& list, int clip) const {
    cairo_save(cr);
    // Clips link outward through outer until -1. Each clip is intersected with the ones before it,
    // so the item is confined to the intersection of its whole chain. The matching cairo_restore
    // is in replay.
    for (; clip >= 0; clip = list.clips[clip].outer) {
        rounded_rectangle(cr, list.clips[clip].box, list.clips[clip].radius);
        cairo_clip(cr);
    }
}

void page_painter::paint_text(cairo_t* cr, const display_list& list,
                              const display_list::text& text) {
    auto it = fonts_.find(text.font);
    // A font id the painter was never given leaves the text undrawn rather than drawn in some
    // other font.
    if (it == fonts_.end()) return;
    const font_face& f = it->second.face;
    const litehtml::position& pos = text.pos;
    set_color(cr, text.color);
    PangoLayout* layout = thread_text_layout();
    pango_layout_set_font_description(layout, it->second.description.get());
    pango_layout_set_text(layout, list.text_bytes.data() + text.offset,
                          static_cast<int>(text.length));
    // litehtml puts the baseline at ascent below the box's top; pango at its own baseline.
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    // For example, with pos.y 100, ascent 12 and a pango baseline of 11, the layout is placed at
    // 101 so that both baselines fall at 112.
    const double top = pos.y + f.ascent - baseline;
    cairo_move_to(cr, pos.x, top);
    pango_cairo_show_layout(cr, layout);
    if (f.underline || f.line_through || f.overline) {
        // The thickness is one sixteenth of the font's height, at least 1; ascent 12 and descent 4
        // give 1.0. That puts the underline 1.5 below the baseline, the line-through 3.6 above it,
        // and the overline 0.5 below the box's top.
        const double thickness = std::max(1.0, (f.ascent + f.descent) / 16.0);
        cairo_set_line_width(cr, thickness);
        auto line = [&](double y) {
            cairo_move_to(cr, pos.x, y);
            cairo_line_to(cr, pos.x + pos.width, y);
            cairo_stroke(cr);
        };
        const double base = pos.y + f.ascent;
        if (f.underline) line(base + thickness * 1.5);
        if (f.line_through) line(base - f.ascent * 0.3);
        if (f.overline) line(pos.y + thickness / 2);
    }
}

void page_painter::paint_marker(cairo_t* cr, const display_list::marker& marker) {
    // An image marker is drawn unscaled at its box's origin. If its image was never decoded,
    // nothing is drawn, not even a bullet in its place.
    if (!marker.image.empty()) {
        if (cairo_surface_t* img = image(marker.image)) {
            cairo_set_source_surface(cr, img, marker.pos.x, marker.pos.y);
            cairo_paint(cr);
        }
        return;
    }
    set_color(cr, marker.color);
    const litehtml::position& p = marker.pos;
    const double cx = p.x + p.width / 2.0, cy = p.y + p.height / 2.0;
    // In an 8 by 8 box, r is 4: a disc has radius 4, and a circle is stroked at radius 3.2 with a
    // line width of 1.
    const double r = std::min(p.width, p.height) / 2.0;
    switch (marker.type) {
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, std::max(0.5, r / 4));
            cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_disc:
            cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        // Other list styles, such as numbered ones, draw nothing here.
        default:
            break;
    }
}

void page_painter::paint_background(cairo_t* cr, const display_list::background& bg) {
    rounded_rectangle(cr, bg.border_box, bg.border_radius);
    cairo_clip(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    // Fully transparent colours are skipped, which leaves any image below to be painted alone.
    if (bg.color.alpha) {
        set_color(cr, bg.color);
        cairo_paint(cr);
    }
    cairo_surface_t* img = bg.image.empty() ? nullptr : image(bg.image);
    if (img && bg.image_width > 0 && bg.image_height > 0) {
        const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img);
        cairo_matrix_t matrix;
        // The pattern matrix maps user space to image pixels. An image 200 pixels wide laid out
        // 100 wide gives a scale of 2, so a point 50 right of position_x samples pixel 100.
        cairo_matrix_init_scale(&matrix, double(w) / bg.image_width, double(h) / bg.image_height);
        cairo_matrix_translate(&matrix, -bg.position_x, -bg.position_y);
        cairo_pattern_set_matrix(pattern, &matrix);
        const bool repeat_x = bg.repeat == litehtml::background_repeat_repeat ||
                              bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeat_y = bg.repeat == litehtml::background_repeat_repeat ||
                              bg.repeat == litehtml::background_repeat_repeat_y;
        // Extend applies to both axes. With only repeat-x, the rectangle below still limits the
        // fill to one image height, so there is a single row of copies.
        cairo_pattern_set_extend(pattern,
                                 repeat_x || repeat_y ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
        // On a repeating axis the fill covers the whole clip box. On any other axis it covers only
        // the image's own span at its position.
        const double x = repeat_x ? bg.clip_box.x : bg.position_x;
        const double y = repeat_y ? bg.clip_box.y : bg.position_y;
        const double width = repeat_x ? bg.clip_box.width : bg.image_width;
        const double height = repeat_y ? bg.clip_box.height : bg.image_height;
        cairo_rectangle(cr, x, y, width, height);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
}

void page_painter::replay(cairo_t* cr, const display_list& list,
                          const std::vector<uint32_t>& items) {
    // Items are replayed in the order given, which sets their stacking. item.index points into the
    // vector that belongs to the item's kind.
    for (uint32_t i : items) {
        const display_list::item& item = list.items[i];
        begin_draw(cr, list, item.clip);
        switch (item.what) {
            case display_list::kind::text:
                paint_text(cr, list, list.texts[item.index]);
                break;
            case display_list::kind::background:
                paint_background(cr, list.backgrounds[item.index]);
                break;
            case display_list::kind::borders:
                paint_borders(cr, list.borders_drawn[item.index].borders,
                              list.borders_drawn[item.index].box);
                break;
            case display_list::kind::marker:
                paint_marker(cr, list.markers[item.index]);
                break;
        }
        cairo_restore(cr);
    }
}

}  // namespace htmlayout
