#include "port/htmlayout/src/pango_container.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "port/htmlayout/src/border_painter.h"
#include "port/htmlayout/src/data_uri.h"
#include "port/htmlayout/src/table_sections.h"

namespace htmlayout {

// Families every font falls back on, so that Chinese text finds its glyphs whatever the page
// asks for.
static const char fallback_families[] = "DejaVu Sans,Noto Sans CJK SC,sans-serif";

struct pango_container::font {
    std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> description{
        nullptr, &pango_font_description_free};
    int ascent = 0;
    int descent = 0;
    bool underline = false;
    bool line_through = false;
    bool overline = false;
};

namespace {

std::string families_of(const char* face_name) {
    std::string list;
    for (const char* c = face_name ? face_name : ""; *c; ++c) {
        if (*c != '"' && *c != '\'') list.push_back(*c);
    }
    if (!list.empty()) list += ",";
    return list + fallback_families;
}

// What the image header says before any pixel is decoded.
struct image_header {
    long long budget;  // pixels the image may have
    bool refused = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* header = static_cast<image_header*>(data);
    if (width <= 0 || height <= 0 ||
        static_cast<long long>(width) * static_cast<long long>(height) > header->budget) {
        header->refused = true;
        // A size of zero makes the format's loader stop before it allocates the pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// Any format gdk-pixbuf reads (PNG, JPEG, GIF, BMP...), as a premultiplied cairo image; null
// when the image is broken or has more than budget pixels, which is known from its header,
// before anything is decoded.
surface_ptr decode_image(const std::string& bytes, long long budget) {
    gobject_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    image_header header{budget};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &header);
    // Fed in pieces, so that a refusal stops the loader before the rest of the data.
    const size_t piece = 64 * 1024;
    bool written = true;
    for (size_t at = 0; written && !header.refused && at < bytes.size(); at += piece) {
        written = gdk_pixbuf_loader_write(loader.get(),
                                          reinterpret_cast<const guchar*>(bytes.data()) + at,
                                          std::min(piece, bytes.size() - at), nullptr);
    }
    // Closing is needed even after a failed write; its own failure says the image is cut short.
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (header.refused || !written || !closed || !pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (static_cast<long long>(width) * height > budget) return nullptr;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) return nullptr;
    surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int source_stride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int target_stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<size_t>(y) * source_stride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * target_stride);
        for (int x = 0; x < width; ++x, in += channels) {
            const uint32_t a = alpha ? in[3] : 255;
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) |
                     premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

bool is_cjk(gunichar c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// The next character's start, never past the terminating NUL even in broken UTF-8.
const char* next_character(const char* p) {
    const unsigned char lead = static_cast<unsigned char>(*p);
    const int length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++p;
    for (int i = 1; i < length && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i) ++p;
    return p;
}

}  // namespace

pango_container::pango_container()
    : font_map_(pango_cairo_font_map_new()),
      context_(pango_font_map_create_context(font_map_.get())) {
    // Layout happens in CSS pixels: 96 of them to the inch, as the page's own CSS expects.
    pango_cairo_context_set_resolution(context_.get(), 96.0);
    // Unhinted metrics: the widths measured here must hold at any scale the page is printed at.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
    layout_.reset(pango_layout_new(context_.get()));
}

pango_container::~pango_container() = default;

litehtml::uint_ptr pango_container::create_font(const litehtml::tchar_t* face_name, int size,
                                                int weight, litehtml::font_style italic,
                                                unsigned int decoration,
                                                litehtml::font_metrics* fm) {
    auto f = std::make_unique<font>();
    f->description.reset(pango_font_description_new());
    PangoFontDescription* d = f->description.get();
    pango_font_description_set_family(d, families_of(face_name).c_str());
    pango_font_description_set_absolute_size(d, std::max(size, 1) * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(
        d, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    f->underline = decoration & litehtml::font_decoration_underline;
    f->line_through = decoration & litehtml::font_decoration_linethrough;
    f->overline = decoration & litehtml::font_decoration_overline;

    PangoFontMetrics* metrics = pango_context_get_metrics(context_.get(), d, nullptr);
    f->ascent = static_cast<int>(
        std::ceil(pango_font_metrics_get_ascent(metrics) / static_cast<double>(PANGO_SCALE)));
    f->descent = static_cast<int>(
        std::ceil(pango_font_metrics_get_descent(metrics) / static_cast<double>(PANGO_SCALE)));
    pango_font_metrics_unref(metrics);
    if (fm) {
        fm->ascent = f->ascent;
        fm->descent = f->descent;
        fm->height = f->ascent + f->descent;
        fm->x_height = std::max(1, f->ascent / 2);
        fm->draw_spaces = f->underline || f->line_through || f->overline;
    }
    litehtml::uint_ptr id = next_font_++;
    fonts_.emplace(id, std::move(f));
    return id;
}

void pango_container::delete_font(litehtml::uint_ptr font) { fonts_.erase(font); }

int pango_container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font_id) {
    auto it = fonts_.find(font_id);
    if (!text || it == fonts_.end()) return 0;
    std::string key = std::to_string(font_id);
    key.push_back('\0');
    key += text;
    auto cached = widths_.find(key);
    if (cached != widths_.end()) return cached->second;
    pango_layout_set_font_description(layout_.get(), it->second->description.get());
    pango_layout_set_text(layout_.get(), text, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    int width = static_cast<int>(std::ceil(logical.width / static_cast<double>(PANGO_SCALE)));
    widths_.emplace(std::move(key), width);
    return width;
}

void pango_container::begin_draw(cairo_t* cr, const display_list& list, int clip) const {
    cairo_save(cr);
    for (; clip >= 0; clip = list.clips[clip].outer) {
        rounded_rectangle(cr, list.clips[clip].box, list.clips[clip].radius);
        cairo_clip(cr);
    }
}

void pango_container::set_color(cairo_t* cr, const litehtml::web_color& color) {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

void pango_container::add_item(display_list::kind what, uint32_t index, int top, int bottom) {
    recording_->items.push_back(display_list::item{what, current_clip_, index, top, bottom});
}

void pango_container::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text,
                                litehtml::uint_ptr font_id, litehtml::web_color color,
                                const litehtml::position& pos) {
    if (!recording_ || !text || !fonts_.count(font_id)) return;
    display_list& list = *recording_;
    const size_t length = std::strlen(text);
    list.texts.push_back(display_list::text{font_id, color, pos,
                                            static_cast<uint32_t>(list.text_bytes.size()),
                                            static_cast<uint32_t>(length)});
    list.text_bytes.append(text, length);
    // Glyphs may reach a little past the box litehtml gives the text (accents, italics).
    const int bleed = std::max(4, pos.height / 2);
    add_item(display_list::kind::text, static_cast<uint32_t>(list.texts.size() - 1), pos.y - bleed,
             pos.y + pos.height + bleed);
}

void pango_container::paint_text(cairo_t* cr, const display_list& list,
                                 const display_list::text& text) {
    auto it = fonts_.find(text.font);
    if (it == fonts_.end()) return;
    const font& f = *it->second;
    const litehtml::position& pos = text.pos;
    set_color(cr, text.color);
    pango_layout_set_font_description(layout_.get(), f.description.get());
    pango_layout_set_text(layout_.get(), list.text_bytes.data() + text.offset,
                          static_cast<int>(text.length));
    // litehtml puts the baseline at ascent below the box's top; pango at its own baseline.
    const double baseline = pango_layout_get_baseline(layout_.get()) / double(PANGO_SCALE);
    const double top = pos.y + f.ascent - baseline;
    cairo_move_to(cr, pos.x, top);
    pango_cairo_show_layout(cr, layout_.get());
    if (f.underline || f.line_through || f.overline) {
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

int pango_container::pt_to_px(int pt) const { return pt * 96 / 72; }

int pango_container::get_default_font_size() const { return 16; }

const litehtml::tchar_t* pango_container::get_default_font_name() const {
    return fallback_families;
}

void pango_container::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
    if (!recording_) return;
    recording_->markers.push_back(marker);
    add_item(display_list::kind::marker, static_cast<uint32_t>(recording_->markers.size() - 1),
             marker.pos.y, marker.pos.y + marker.pos.height);
}

void pango_container::paint_marker(cairo_t* cr, const litehtml::list_marker& marker) {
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
    const double r = std::min(p.width, p.height) / 2.0;
    switch (marker.marker_type) {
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
        default:
            break;
    }
}

cairo_surface_t* pango_container::image(const std::string& src) const {
    auto it = images_.find(src);
    return it == images_.end() ? nullptr : it->second.get();
}

void pango_container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* /*baseurl*/,
                                 bool /*redraw_on_ready*/) {
    if (!src || images_.count(src)) return;
    std::string bytes;
    bool supplied = source_ && source_(src, bytes);
    if (!supplied && !decode_data_uri(src, bytes)) return;
    // An image over the budget stays undecoded: its box is laid out and drawn empty.
    const long long budget = std::min(image_pixel_budget, document_pixel_budget - decoded_pixels_);
    surface_ptr surface = budget > 0 ? decode_image(bytes, budget) : nullptr;
    if (!surface) return;
    decoded_pixels_ += static_cast<long long>(cairo_image_surface_get_width(surface.get())) *
                       cairo_image_surface_get_height(surface.get());
    images_.emplace(src, std::move(surface));
}

void pango_container::get_image_size(const litehtml::tchar_t* src,
                                     const litehtml::tchar_t* /*baseurl*/, litehtml::size& sz) {
    cairo_surface_t* img = src ? image(src) : nullptr;
    sz.width = img ? cairo_image_surface_get_width(img) : 0;
    sz.height = img ? cairo_image_surface_get_height(img) : 0;
}

void pango_container::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    if (!recording_) return;
    recording_->backgrounds.push_back(bg);
    // Painted inside both the border box and the clip box.
    const int top = std::max(bg.border_box.y, bg.clip_box.y);
    const int bottom =
        std::min(bg.border_box.y + bg.border_box.height, bg.clip_box.y + bg.clip_box.height);
    add_item(display_list::kind::background,
             static_cast<uint32_t>(recording_->backgrounds.size() - 1), top, bottom);
}

void pango_container::paint_background(cairo_t* cr, const litehtml::background_paint& bg) {
    rounded_rectangle(cr, bg.border_box, bg.border_radius);
    cairo_clip(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    if (bg.color.alpha) {
        set_color(cr, bg.color);
        cairo_paint(cr);
    }
    cairo_surface_t* img = bg.image.empty() ? nullptr : image(bg.image);
    if (img && bg.image_size.width > 0 && bg.image_size.height > 0) {
        const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, double(w) / bg.image_size.width,
                                double(h) / bg.image_size.height);
        cairo_matrix_translate(&matrix, -bg.position_x, -bg.position_y);
        cairo_pattern_set_matrix(pattern, &matrix);
        const bool repeat_x = bg.repeat == litehtml::background_repeat_repeat ||
                              bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeat_y = bg.repeat == litehtml::background_repeat_repeat ||
                              bg.repeat == litehtml::background_repeat_repeat_y;
        cairo_pattern_set_extend(pattern,
                                 repeat_x || repeat_y ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
        const double x = repeat_x ? bg.clip_box.x : bg.position_x;
        const double y = repeat_y ? bg.clip_box.y : bg.position_y;
        const double width = repeat_x ? bg.clip_box.width : bg.image_size.width;
        const double height = repeat_y ? bg.clip_box.height : bg.image_size.height;
        cairo_rectangle(cr, x, y, width, height);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
}

void pango_container::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                   const litehtml::position& draw_pos, bool /*root*/) {
    if (!recording_) return;
    recording_->borders_drawn.push_back(display_list::borders{borders, draw_pos});
    add_item(display_list::kind::borders,
             static_cast<uint32_t>(recording_->borders_drawn.size() - 1), draw_pos.y,
             draw_pos.y + draw_pos.height);
}

void pango_container::replay(cairo_t* cr, const display_list& list,
                             const std::vector<uint32_t>& items) {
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

void pango_container::set_caption(const litehtml::tchar_t*) {}
void pango_container::set_base_url(const litehtml::tchar_t*) {}
void pango_container::link(const std::shared_ptr<litehtml::document>&,
                           const litehtml::element::ptr&) {}
void pango_container::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) {}
void pango_container::set_cursor(const litehtml::tchar_t*) {}

void pango_container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (text.empty()) return;
    gchar* changed = nullptr;
    if (tt == litehtml::text_transform_uppercase) {
        changed = g_utf8_strup(text.c_str(), -1);
    } else if (tt == litehtml::text_transform_lowercase) {
        changed = g_utf8_strdown(text.c_str(), -1);
    } else if (tt == litehtml::text_transform_capitalize) {
        const gchar* rest = next_character(text.c_str());
        gchar* first = g_utf8_strup(text.c_str(), rest - text.c_str());
        changed = g_strconcat(first, rest, nullptr);
        g_free(first);
    }
    if (changed) {
        text = changed;
        g_free(changed);
    }
}

void pango_container::import_css(litehtml::tstring& text, const litehtml::tstring&,
                                 litehtml::tstring&) {
    text.clear();
}

void pango_container::set_clip(const litehtml::position& pos,
                               const litehtml::border_radiuses& bdr_radius, bool, bool) {
    if (!recording_) return;
    recording_->clips.push_back(display_list::clip{pos, bdr_radius, current_clip_});
    current_clip_ = static_cast<int>(recording_->clips.size() - 1);
}

void pango_container::del_clip() {
    if (recording_ && current_clip_ >= 0) current_clip_ = recording_->clips[current_clip_].outer;
}

void pango_container::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, page_width_, page_height_);
}

std::shared_ptr<litehtml::element> pango_container::create_element(
    const litehtml::tchar_t* tag_name, const litehtml::string_map&,
    const std::shared_ptr<litehtml::document>& doc) {
    return create_table_element(tag_name, doc);
}

void pango_container::get_media_features(litehtml::media_features& media) const {
    media.type = media_type_;
    media.width = page_width_;
    media.height = page_height_;
    media.device_width = page_width_;
    media.device_height = page_height_;
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
}

void pango_container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "CN";
}

void pango_container::split_text(const char* text,
                                 const std::function<void(const litehtml::tchar_t*)>& on_word,
                                 const std::function<void(const litehtml::tchar_t*)>& on_space) {
    // Words end at white space, and every CJK character is a word of its own: Chinese has no
    // spaces, so lines may break between any two of its characters.
    std::string word;
    const char* p = text;
    while (p && *p) {
        const char* next = next_character(p);
        gunichar c = g_utf8_get_char_validated(p, next - p);
        std::string unit(p, next - p);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!word.empty()) on_word(word.c_str());
            word.clear();
            on_space(unit.c_str());
        } else if (is_cjk(c)) {
            if (!word.empty()) on_word(word.c_str());
            word.clear();
            on_word(unit.c_str());
        } else {
            word += unit;
        }
        p = next;
    }
    if (!word.empty()) on_word(word.c_str());
}

}  // namespace htmlayout
