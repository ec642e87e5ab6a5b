// litehtml's window on the world while a document is laid out: fonts and text measured through
// pango, images decoded, and what the document draws recorded into a display list.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <litehtml.h>
#include <pango/pangocairo.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "port/htmlayout/src/display_list.h"
#include "port/htmlayout/src/layout_limits.h"
#include "port/htmlayout/src/page_layout.h"
#include "port/htmlayout/src/pango_text.h"

namespace htmlayout {

class pango_container : public litehtml::document_container {
public:
    // Asks the engine's client for a resource; true with bytes when the client supplied it.
    using resource_source = std::function<bool(const std::string& uri, std::string& bytes)>;

    pango_container();
    ~pango_container();
    pango_container(const pango_container&) = delete;
    pango_container& operator=(const pango_container&) = delete;

    void set_resource_source(resource_source source) { source_ = std::move(source); }
    void set_media_type(litehtml::media_type type) { media_type_ = type; }
    // The page box in CSS pixels: what media queries and percentages of the viewport see.
    void set_page(int width, int height) {
        page_width_ = width;
        page_height_ = height;
    }
    void forget_images() {
        images_.clear();
        decoded_pixels_ = 0;
        decode_work_ = 0;
    }
    // From now on what litehtml draws is added to list, null to stop. The list must outlive it.
    void record_into(display_list* list) {
        recording_ = list;
        current_clip_ = -1;
    }
    // The fonts made so far, by the id the display list's texts name.
    std::map<uint64_t, font_face> fonts() const;
    // The pixels of the images that list draws.
    std::vector<image_pixels> images_drawn(const display_list& list) const;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* face_name, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc,
              const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
                  bool valid_x, bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

    // Told before an image within the budgets is decoded: its pixels and the passes decoding
    // makes over them; and after, with the pixels it was told of and those the document keeps.
    struct decode_watch {
        std::function<void(long long pixels, long long passes)> starting;
        std::function<void(long long pixels, long long kept)> finished;
    };
    void set_decode_watch(decode_watch watch) { decode_watch_ = std::move(watch); }

private:
    struct font {
        font_description_ptr description{nullptr, &pango_font_description_free};
        font_face face;
    };

    void add_item(display_list::kind what, uint32_t index, int top, int bottom);
    cairo_surface_t* image(const std::string& src) const;

    gobject_ptr<PangoContext> context_;
    gobject_ptr<PangoLayout> layout_;
    std::map<litehtml::uint_ptr, font> fonts_;
    litehtml::uint_ptr next_font_ = 1;
    // Widths of the same word in the same font come back again and again in a table.
    std::unordered_map<std::string, int> widths_;
    std::unordered_map<std::string, surface_ptr> images_;
    long long decoded_pixels_ = 0;
    long long decode_work_ = 0;
    display_list* recording_ = nullptr;
    int current_clip_ = -1;
    resource_source source_;
    decode_watch decode_watch_;
    litehtml::media_type media_type_ = litehtml::media_type_screen;
    int page_width_ = 0;
    int page_height_ = 0;
};

}  // namespace htmlayout
