#include "port/htmlayout/src/pango_text.h"

namespace htmlayout {

const char fallback_families[] = "DejaVu Sans,Noto Sans CJK SC,sans-serif";

std::string families_of(const char* face_name) {
    std::string list;
    for (const char* c = face_name ? face_name : ""; *c; ++c) {
        if (*c != '"' && *c != '\'') list.push_back(*c);
    }
    if (!list.empty()) list += ",";
    return list + fallback_families;
}

gobject_ptr<PangoContext> make_text_context() {
    // Each context has a font map of its own: contexts on different threads share nothing.
    gobject_ptr<PangoFontMap> font_map(pango_cairo_font_map_new());
    gobject_ptr<PangoContext> context(pango_font_map_create_context(font_map.get()));
    // Layout happens in CSS pixels: 96 of them to the inch, as the page's own CSS expects.
    pango_cairo_context_set_resolution(context.get(), 96.0);
    // Unhinted metrics: the widths measured here must hold at any scale the page is printed at.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    return context;
}

font_description_ptr font_description(const font_face& face) {
    font_description_ptr d(pango_font_description_new(), &pango_font_description_free);
    pango_font_description_set_family(d.get(), face.families.c_str());
    pango_font_description_set_absolute_size(d.get(), face.size * static_cast<double>(PANGO_SCALE));
    pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(face.weight));
    pango_font_description_set_style(d.get(),
                                     face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

}  // namespace htmlayout
