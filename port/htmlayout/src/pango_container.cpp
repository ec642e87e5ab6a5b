/*
 * Implements the litehtml document container. It measures text with pango fonts it creates,
 * decodes images within a per-image budget and a per-document budget, and splits text into words.
 * While recording_ is set, each draw call is appended to a display list instead of being drawn: to
 * that kind's own vector, plus an item holding the index, the current clip and the vertical
 * extent. set_clip and del_clip keep that clip as a chain linked through each clip's outer field.
 * Once layout is done, fonts() and images_drawn() hand out what a painter needs to replay the
 * list.
 */
#include "port/htmlayout/src/pango_container.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "port/htmlayout/src/data_uri.h"
#include "port/htmlayout/src/grid_limit.h"
#include "port/htmlayout/src/table_sections.h"

namespace htmlayout {
namespace {

// What the image header says before any pixel is decoded.
struct image_header {
    long long pixel_budget;  // pixels the image may have
    long long work_budget;   // pixels times passes its decoding may take
    long long passes;
    const pango_container::decode_watch* watch;
    long long pixels = 0;  // of an image within the budgets, about to be decoded
    bool refused = false;
};

// Called once the image's size is known, before its pixels are allocated. A second call for the
// same image is refused through header->pixels.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* header = static_cast<image_header*>(data);
    const long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
    if (width <= 0 || height <= 0 || pixels > header->pixel_budget ||
        pixels > header->work_budget / header->passes || header->pixels > 0) {
        header->refused = true;
        // A size of zero makes the format's loader stop before it allocates the pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    header->pixels = pixels;
    if (header->watch->starting) header->watch->starting(pixels, header->passes);
}

// How many times decoding goes over every pixel of the image. A progressive JPEG is drawn again
// after each of its scans; each scan starts with the marker FF DA, which the compressed data
// itself never holds, so counting the marker's bytes anywhere gives at least the scans there
// are. Other formats are decoded in one pass.
long long decode_passes(const std::string& bytes) {
    // Data that does not start with these three bytes counts as a single pass.
    if (bytes.size() < 3 || bytes.compare(0, 3, "\xFF\xD8\xFF") != 0) return 1;
    long long scans = 0;
    // The search resumes two bytes on, so each marker is counted once. If no marker is found, the
    // result is still 1.
    for (size_t at = bytes.find("\xFF\xDA"); at != std::string::npos;
         at = bytes.find("\xFF\xDA", at + 2)) {
        ++scans;
    }
    return std::max(1LL, scans);
}

// Any format gdk-pixbuf reads (PNG, JPEG, GIF, BMP...), as a premultiplied cairo image; null
// when the image is broken, or has more pixels or would take more work than the budgets allow,
// which is known from its header, before anything is decoded.
surface_ptr decode_image(const std::string& bytes, image_header& header) {
    gobject_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &header);
    // Fed in pieces, so that a refusal stops the loader before the rest of the data.
    const size_t piece = 64 * 1024;
    bool written = true;
    // The loop stops as soon as a write fails or the size callback refuses the image, so a refused
    // image is never fed its remaining pieces.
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
    // The decoded size is checked against the pixel budget as well as the size announced in the
    // header.
    if (static_cast<long long>(width) * height > header.pixel_budget) return nullptr;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Only 8-bit samples are converted, with at least 3 channels, or 4 when there is alpha. Any
    // other layout yields null.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) return nullptr;
    surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // The surface is flushed before its memory is written directly and marked dirty afterwards, as
    // cairo requires for direct pixel access.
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
            // Rounds to nearest: a channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            // ARGB32 is a native-endian 32-bit word with alpha in the top byte, then the pixbuf's
            // first, second and third channels as red, green and blue.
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
    // A lead byte of 0xE4 means 3 bytes. Stray continuation bytes (0x80 to 0xBF) and ASCII count
    // as 1.
    const int length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++p;
    // Only bytes of the form 10xxxxxx are skipped, and the NUL terminator is not one, so a
    // sequence cut short stops at the NUL.
    for (int i = 1; i < length && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i) ++p;
    return p;
}

}  // namespace

pango_container::pango_container()
    : context_(make_text_context()), layout_(pango_layout_new(context_.get())) {}

pango_container::~pango_container() = default;

litehtml::uint_ptr pango_container::create_font(const litehtml::tchar_t* face_name, int size,
                                                int weight, litehtml::font_style italic,
                                                unsigned int decoration,
                                                litehtml::font_metrics* fm) {
    font f;
    f.face.families = families_of(face_name);
    // Sizes are clamped to between 1 and max_font_size: 0 becomes 1, and 20000 becomes 10000.
    f.face.size = std::min(std::max(size, 1), max_font_size);
    f.face.weight = weight;
    f.face.italic = italic == litehtml::fontStyleItalic;
    f.face.underline = decoration & litehtml::font_decoration_underline;
    f.face.line_through = decoration & litehtml::font_decoration_linethrough;
    f.face.overline = decoration & litehtml::font_decoration_overline;
    f.description = font_description(f.face);

    PangoFontMetrics* metrics =
        pango_context_get_metrics(context_.get(), f.description.get(), nullptr);
    // Pango units are rounded up to whole pixels, so the line height is never smaller than the
    // font's own metrics.
    f.face.ascent = static_cast<int>(
        std::ceil(pango_font_metrics_get_ascent(metrics) / static_cast<double>(PANGO_SCALE)));
    f.face.descent = static_cast<int>(
        std::ceil(pango_font_metrics_get_descent(metrics) / static_cast<double>(PANGO_SCALE)));
    pango_font_metrics_unref(metrics);
    if (fm) {
        fm->ascent = f.face.ascent;
        fm->descent = f.face.descent;
        fm->height = f.face.ascent + f.face.descent;
        // The x-height is taken as half the ascent, and at least 1.
        fm->x_height = std::max(1, f.face.ascent / 2);
        fm->draw_spaces = f.face.underline || f.face.line_through || f.face.overline;
    }
    litehtml::uint_ptr id = next_font_++;
    fonts_.emplace(id, std::move(f));
    return id;
}

void pango_container::delete_font(litehtml::uint_ptr font) { fonts_.erase(font); }

int pango_container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font_id) {
    auto it = fonts_.find(font_id);
    if (!text || it == fonts_.end()) return 0;
    // The key is the font id, a NUL, then the text. The NUL keeps font 1 with text "2x" apart from
    // font 12 with text "x".
    std::string key = std::to_string(font_id);
    key.push_back('\0');
    key += text;
    auto cached = widths_.find(key);
    if (cached != widths_.end()) return cached->second;
    pango_layout_set_font_description(layout_.get(), it->second.description.get());
    pango_layout_set_text(layout_.get(), text, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    // The logical width is rounded up, so a text 10.2 pixels wide measures 11.
    int width = static_cast<int>(std::ceil(logical.width / static_cast<double>(PANGO_SCALE)));
    widths_.emplace(std::move(key), width);
    return width;
}

void pango_container::add_item(display_list::kind what, uint32_t index, int top, int bottom) {
    // The clip stored is the one current at the draw call, so everything drawn between a set_clip
    // and its del_clip carries that clip.
    recording_->items.push_back(display_list::item{what, current_clip_, index, top, bottom});
}

void pango_container::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text,
                                litehtml::uint_ptr font_id, litehtml::web_color color,
                                const litehtml::position& pos) {
    if (!recording_ || !text || !fonts_.count(font_id)) return;
    display_list& list = *recording_;
    // All texts share one byte buffer. Each text record keeps only its offset and length, which
    // paint_text uses to hand pango exactly those bytes.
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

// Integer division truncates: 12pt gives 16 px, but 10pt gives 960 / 72 = 13.
int pango_container::pt_to_px(int pt) const { return pt * 96 / 72; }

int pango_container::get_default_font_size() const { return 16; }

const litehtml::tchar_t* pango_container::get_default_font_name() const {
    return fallback_families;
}

void pango_container::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
    if (!recording_) return;
    recording_->markers.push_back(
        display_list::marker{marker.image, marker.marker_type, marker.color, marker.pos});
    add_item(display_list::kind::marker, static_cast<uint32_t>(recording_->markers.size() - 1),
             marker.pos.y, marker.pos.y + marker.pos.height);
}

cairo_surface_t* pango_container::image(const std::string& src) const {
    auto it = images_.find(src);
    return it == images_.end() ? nullptr : it->second.get();
}

void pango_container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* /*baseurl*/,
                                 bool /*redraw_on_ready*/) {
    // Only decoded images are stored, so a source that failed or was refused is tried again on the
    // next call.
    if (!src || images_.count(src)) return;
    std::string bytes;
    // The supplied source callback is asked first. A data URI is decoded only when the callback is
    // missing or declines.
    bool supplied = source_ && source_(src, bytes);
    if (!supplied && !decode_data_uri(src, bytes)) return;
    // An image over the budgets stays undecoded: its box is laid out and drawn empty.
    image_header header{std::min(image_pixel_budget, document_pixel_budget - decoded_pixels_),
                        document_decode_budget - decode_work_, decode_passes(bytes),
                        &decode_watch_};
    // When either budget is already spent, nothing is decoded and the image keeps no pixels.
    surface_ptr surface =
        header.pixel_budget > 0 && header.work_budget > 0 ? decode_image(bytes, header) : nullptr;
    // Whatever came of it, the budgets pay for the decoding that was started.
    decoded_pixels_ += header.pixels;
    decode_work_ += header.pixels * header.passes;
    const long long kept =
        surface ? static_cast<long long>(cairo_image_surface_get_width(surface.get())) *
                      cairo_image_surface_get_height(surface.get())
                : 0;
    // kept is 0 when decoding failed after the size was accepted. The finished callback reports
    // only images that got that far.
    if (header.pixels > 0 && decode_watch_.finished) decode_watch_.finished(header.pixels, kept);
    if (surface) images_.emplace(src, std::move(surface));
}

void pango_container::get_image_size(const litehtml::tchar_t* src,
                                     const litehtml::tchar_t* /*baseurl*/, litehtml::size& sz) {
    // An unknown or undecoded source measures 0 by 0.
    cairo_surface_t* img = src ? image(src) : nullptr;
    sz.width = img ? cairo_image_surface_get_width(img) : 0;
    sz.height = img ? cairo_image_surface_get_height(img) : 0;
}

void pango_container::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    if (!recording_) return;
    recording_->backgrounds.push_back(display_list::background{
        bg.image, bg.repeat, bg.color, bg.clip_box, bg.border_box, bg.border_radius,
        bg.image_size.width, bg.image_size.height, bg.position_x, bg.position_y});
    // Painted inside both the border box and the clip box.
    const int top = std::max(bg.border_box.y, bg.clip_box.y);
    const int bottom =
        std::min(bg.border_box.y + bg.border_box.height, bg.clip_box.y + bg.clip_box.height);
    add_item(display_list::kind::background,
             static_cast<uint32_t>(recording_->backgrounds.size() - 1), top, bottom);
}

void pango_container::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                   const litehtml::position& draw_pos, bool /*root*/) {
    if (!recording_) return;
    recording_->borders_drawn.push_back(display_list::borders{borders, draw_pos});
    add_item(display_list::kind::borders,
             static_cast<uint32_t>(recording_->borders_drawn.size() - 1), draw_pos.y,
             draw_pos.y + draw_pos.height);
}

std::map<uint64_t, font_face> pango_container::fonts() const {
    std::map<uint64_t, font_face> faces;
    for (const auto& entry : fonts_) faces.emplace(entry.first, entry.second.face);
    return faces;
}

std::vector<image_pixels> pango_container::images_drawn(const display_list& list) const {
    std::vector<std::string> names;
    for (const auto& bg : list.backgrounds) names.push_back(bg.image);
    for (const auto& marker : list.markers) names.push_back(marker.image);
    // Sorting and removing duplicates hands each image out once, however many backgrounds and
    // markers name it.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<image_pixels> drawn;
    for (const std::string& name : names) {
        cairo_surface_t* surface = name.empty() ? nullptr : image(name);
        if (surface)
            drawn.push_back(image_pixels{name, surface_ptr(cairo_surface_reference(surface))});
    }
    return drawn;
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
        // Only the first character of the whole string is uppercased, not the first of each word.
        // Its byte length bounds g_utf8_strup.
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
    // Imported style sheets are emptied, so only styles within the document apply.
    text.clear();
}

void pango_container::set_clip(const litehtml::position& pos,
                               const litehtml::border_radiuses& bdr_radius, bool, bool) {
    if (!recording_) return;
    // The new clip links to the one it is nested in and becomes current. del_clip pops back to
    // that one.
    recording_->clips.push_back(display_list::clip{pos, bdr_radius, current_clip_});
    current_clip_ = static_cast<int>(recording_->clips.size() - 1);
}

void pango_container::del_clip() {
    // At -1 there is no clip to leave, so unmatched calls change nothing.
    if (recording_ && current_clip_ >= 0) current_clip_ = recording_->clips[current_clip_].outer;
}

void pango_container::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, page_width_, page_height_);
}

std::shared_ptr<litehtml::element> pango_container::create_element(
    const litehtml::tchar_t* tag_name, const litehtml::string_map&,
    const std::shared_ptr<litehtml::document>& doc) {
    // Only the html tag gets the document root; every other tag goes to create_table_element.
    if (tag_name && std::strcmp(tag_name, "html") == 0) return create_document_root(doc);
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
    // The media features report the page's size, 8 bits per colour and 96 dpi.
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
        // Broken UTF-8 gives a value that is neither white space nor CJK, so its bytes join the
        // current word.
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
    // For example, "ab 中文" yields the word "ab", the space " ", then the words "中" and "文".
    if (!word.empty()) on_word(word.c_str());
}

}  // namespace htmlayout
