#include "pango_container.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "data_uri.h"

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

cairo_t* as_cairo(litehtml::uint_ptr hdc) { return reinterpret_cast<cairo_t*>(hdc); }

void rounded_rectangle(cairo_t* cr, const litehtml::position& box,
                       const litehtml::border_radiuses& r) {
    const double x = box.x, y = box.y, w = box.width, h = box.height;
    if (r.top_left_x == 0 && r.top_right_x == 0 && r.bottom_left_x == 0 && r.bottom_right_x == 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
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
    corner(x + w - r.top_right_x, y + r.top_right_y, r.top_right_x, r.top_right_y, -M_PI / 2);
    corner(x + w - r.bottom_right_x, y + h - r.bottom_right_y, r.bottom_right_x, r.bottom_right_y,
           0);
    corner(x + r.bottom_left_x, y + h - r.bottom_left_y, r.bottom_left_x, r.bottom_left_y,
           M_PI / 2);
    corner(x + r.top_left_x, y + r.top_left_y, r.top_left_x, r.top_left_y, M_PI);
    cairo_close_path(cr);
}

// Any format gdk-pixbuf reads (PNG, JPEG, GIF, BMP...), as a premultiplied cairo image.
surface_ptr decode_image(const std::string& bytes) {
    gobject_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    bool written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Closing is needed even after a failed write; its own failure says the image is cut short.
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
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

void pango_container::begin_draw(cairo_t* cr) const {
    cairo_save(cr);
    for (const clip& c : clips_) {
        rounded_rectangle(cr, c.box, c.radius);
        cairo_clip(cr);
    }
}

void pango_container::set_color(cairo_t* cr, const litehtml::web_color& color) const {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

void pango_container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                                litehtml::uint_ptr font_id, litehtml::web_color color,
                                const litehtml::position& pos) {
    auto it = fonts_.find(font_id);
    cairo_t* cr = as_cairo(hdc);
    if (!text || !cr || it == fonts_.end()) return;
    const font& f = *it->second;
    begin_draw(cr);
    set_color(cr, color);
    pango_layout_set_font_description(layout_.get(), f.description.get());
    pango_layout_set_text(layout_.get(), text, -1);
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
    cairo_restore(cr);
}

int pango_container::pt_to_px(int pt) const { return pt * 96 / 72; }

int pango_container::get_default_font_size() const { return 16; }

const litehtml::tchar_t* pango_container::get_default_font_name() const {
    return fallback_families;
}

void pango_container::draw_list_marker(litehtml::uint_ptr hdc,
                                       const litehtml::list_marker& marker) {
    cairo_t* cr = as_cairo(hdc);
    if (!cr) return;
    begin_draw(cr);
    if (!marker.image.empty()) {
        if (cairo_surface_t* img = image(marker.image)) {
            cairo_set_source_surface(cr, img, marker.pos.x, marker.pos.y);
            cairo_paint(cr);
        }
        cairo_restore(cr);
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
    cairo_restore(cr);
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
    surface_ptr surface = decode_image(bytes);
    if (surface) images_.emplace(src, std::move(surface));
}

void pango_container::get_image_size(const litehtml::tchar_t* src,
                                     const litehtml::tchar_t* /*baseurl*/, litehtml::size& sz) {
    cairo_surface_t* img = src ? image(src) : nullptr;
    sz.width = img ? cairo_image_surface_get_width(img) : 0;
    sz.height = img ? cairo_image_surface_get_height(img) : 0;
}

void pango_container::draw_background(litehtml::uint_ptr hdc,
                                      const litehtml::background_paint& bg) {
    cairo_t* cr = as_cairo(hdc);
    if (!cr) return;
    begin_draw(cr);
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
    cairo_restore(cr);
}

void pango_container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                   const litehtml::position& draw_pos, bool /*root*/) {
    cairo_t* cr = as_cairo(hdc);
    if (!cr) return;
    begin_draw(cr);
    const double x = draw_pos.x, y = draw_pos.y, w = draw_pos.width, h = draw_pos.height;
    auto side = [&](const litehtml::border& b, double x0, double y0, double x1, double y1) {
        if (b.width <= 0 || b.style == litehtml::border_style_none ||
            b.style == litehtml::border_style_hidden)
            return;
        set_color(cr, b.color);
        cairo_set_line_width(cr, b.width);
        if (b.style == litehtml::border_style_dashed) {
            const double dash = b.width * 3.0;
            cairo_set_dash(cr, &dash, 1, 0);
        } else if (b.style == litehtml::border_style_dotted) {
            const double dot = b.width;
            cairo_set_dash(cr, &dot, 1, 0);
        } else {
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    };
    // Each side is stroked along its middle, so that it covers exactly its width inside the box.
    side(borders.top, x, y + borders.top.width / 2.0, x + w, y + borders.top.width / 2.0);
    side(borders.bottom, x, y + h - borders.bottom.width / 2.0, x + w,
         y + h - borders.bottom.width / 2.0);
    side(borders.left, x + borders.left.width / 2.0, y, x + borders.left.width / 2.0, y + h);
    side(borders.right, x + w - borders.right.width / 2.0, y, x + w - borders.right.width / 2.0,
         y + h);
    cairo_restore(cr);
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
    clips_.push_back(clip{pos, bdr_radius});
}

void pango_container::del_clip() {
    if (!clips_.empty()) clips_.pop_back();
}

void pango_container::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, page_width_, page_height_);
}

std::shared_ptr<litehtml::element> pango_container::create_element(
    const litehtml::tchar_t*, const litehtml::string_map&,
    const std::shared_ptr<litehtml::document>&) {
    return nullptr;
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
