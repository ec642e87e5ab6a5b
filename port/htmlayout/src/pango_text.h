// Text through pango, set up the same way where the document is laid out and where its pages
// are drawn, so that a word drawn is exactly as wide as the word measured.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "port/htmlayout/src/page_layout.h"

namespace htmlayout {

struct gobject_deleter {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using gobject_ptr = std::unique_ptr<T, gobject_deleter>;

using font_description_ptr = std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>;

// Families every font falls back on, so that Chinese text finds its glyphs whatever the page
// asks for.
extern const char fallback_families[];

// The family list for a CSS font-family value: its names, then the fallbacks.
std::string families_of(const char* face_name);

// A context of its own font map, at 96 pixels to the inch with unhinted metrics.
gobject_ptr<PangoContext> make_text_context();

font_description_ptr font_description(const font_face& face);

}  // namespace htmlayout
