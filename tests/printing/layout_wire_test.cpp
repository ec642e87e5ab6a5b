// What the engine takes from a layout process: a layout read back as it was written, and any
// layout whose indices or lengths do not hold, or that is cut short, refused whole. The layout
// process works on the page's markup, so the engine trusts nothing it sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "port/htmlayout/src/layout_wire.h"

namespace {

using namespace htmlayout;

// A layout in which every index and length holds, so each broken case below can change one field
// to break one rule. Text 0 takes bytes 0 to 4 of "HeadCell" and text 1 takes bytes 4 to 8. Clip 1
// lies inside clip 0. The second page starts at 1000, right where the first page's 1000 pixels
// end, and repeats header 0.
page_layout sample_layout() {
    page_layout layout;
    layout.pages = {{0, 1000, -1}, {1000, 800, 0}};
    layout.headers = {{10, 40, 1700}};
    display_list& d = layout.display;
    d.text_bytes = "HeadCell";
    // Font 7 is the one entry in fonts, so both texts' font ids resolve.
    d.texts.push_back({7, litehtml::web_color(1, 2, 3), litehtml::position(5, 10, 40, 20), 0, 4});
    d.texts.push_back({7, litehtml::web_color(1, 2, 3), litehtml::position(5, 1200, 40, 20), 4, 4});
    d.clips.push_back({litehtml::position(0, 0, 800, 1800), litehtml::border_radiuses(), -1});
    d.clips.push_back({litehtml::position(0, 0, 400, 900), litehtml::border_radiuses(), 0});
    display_list::borders b;
    b.borders.top.width = 1;
    b.borders.top.style = litehtml::border_style_solid;
    b.box = litehtml::position(0, 10, 800, 30);
    d.borders_drawn.push_back(b);
    d.backgrounds.push_back({"pixel", litehtml::background_repeat_no_repeat,
                             litehtml::web_color(9, 9, 9), litehtml::position(0, 0, 10, 10),
                             litehtml::position(0, 0, 10, 10), litehtml::border_radiuses(), 2, 2, 0,
                             0});
    d.markers.push_back({"", litehtml::list_style_type_disc, litehtml::web_color(),
                         litehtml::position(1, 1, 4, 4)});
    // Each item names a kind, a clip index (-1 for none) and an index into that kind's records.
    // items[2] draws text 1 under clip 0.
    d.items = {{display_list::kind::text, 1, 0, 0, 40},
               {display_list::kind::borders, -1, 0, 10, 40},
               {display_list::kind::text, 0, 1, 1190, 1230},
               {display_list::kind::background, -1, 0, 0, 10},
               {display_list::kind::marker, -1, 0, 1, 5}};
    layout.fonts[7] = font_face{"DejaVu Sans", 16, 400, false, true, false, false, 15, 4};
    // The image is found by the name "pixel", which is also the name the background uses.
    image_pixels pixel{"pixel", surface_ptr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2))};
    layout.images.push_back(std::move(pixel));
    return layout;
}

// The bytes of a message as they go over the socket, after the frame.
std::string payload_of(const message& m) {
    std::string bytes;
    size_t from = 0;
    // Each span's bytes go in at its offset into the payload, with the payload between offsets
    // copied in order and the rest after the last span added at the end. The spans must come in
    // non-decreasing order of at for the lengths passed to append to hold.
    for (const message::span& s : m.spans) {
        bytes.append(m.payload, from, s.at - from);
        bytes.append(s.data, s.size);
        from = s.at;
    }
    return bytes + m.payload.substr(from);
}

// Writes the layout into a measured message and flattens it into the bytes the reader sees.
std::string written(const page_layout& layout) {
    wire_writer w(message_kind::measured);
    write_layout(w, layout);
    return payload_of(w.done());
}

bool read_back(const std::string& bytes, page_layout& layout) {
    wire_reader r(bytes);
    return read_layout(r, layout);
}

TEST(layout_wire, a_layout_reads_back_as_written) {
    const page_layout sent = sample_layout();
    page_layout got;
    ASSERT_TRUE(read_back(written(sent), got));
    ASSERT_EQ(got.pages.size(), 2u);
    EXPECT_EQ(got.pages[1].top, 1000);
    EXPECT_EQ(got.pages[1].header, 0);
    EXPECT_EQ(got.headers[0].table_bottom, 1700);
    EXPECT_EQ(got.display.text_bytes, "HeadCell");
    ASSERT_EQ(got.display.items.size(), 5u);
    EXPECT_EQ(got.display.items[2].what, display_list::kind::text);
    EXPECT_EQ(got.display.items[2].index, 1u);
    EXPECT_EQ(got.display.texts[1].pos.y, 1200);
    EXPECT_EQ(got.display.clips[1].outer, 0);
    EXPECT_EQ(got.display.borders_drawn[0].borders.top.style, litehtml::border_style_solid);
    EXPECT_EQ(got.display.backgrounds[0].image, "pixel");
    EXPECT_EQ(got.fonts.at(7).families, "DejaVu Sans");
    EXPECT_TRUE(got.fonts.at(7).underline);
    ASSERT_EQ(got.images.size(), 1u);
    EXPECT_EQ(cairo_image_surface_get_width(got.images[0].surface.get()), 2);
}

struct broken_case {
    const char* name;
    std::function<void(page_layout&)> break_it;
};

// Each case breaks one rule of sample_layout. It may put an index past its records (there are two
// texts, two clips and one header) or use a value that is no enum member. It may run a text range
// past the 8 text bytes, make pages overlap or have no height, or push a count or size past a
// limit.
const broken_case broken_cases[] = {
    {"item_past_its_records", [](page_layout& l) { l.display.items[0].index = 2; }},
    {"item_of_no_kind",
     [](page_layout& l) { l.display.items[0].what = static_cast<display_list::kind>(9); }},
    {"item_clip_past_the_clips", [](page_layout& l) { l.display.items[0].clip = 2; }},
    {"clip_inside_itself", [](page_layout& l) { l.display.clips[1].outer = 1; }},
    {"clip_inside_a_later_one",
     [](page_layout& l) {
         // Clip 0 now points at the later clip 1, which itself has no outer clip. The reader
         // refuses an outer clip that comes later in the list.
         l.display.clips[0].outer = 1;
         l.display.clips[1].outer = -1;
     }},
    {"text_past_the_bytes", [](page_layout& l) { l.display.texts[1].length = 5; }},
    {"text_far_past_the_bytes", [](page_layout& l) { l.display.texts[1].offset = 0xFFFFFFF0u; }},
    {"border_of_no_style",
     [](page_layout& l) {
         l.display.borders_drawn[0].borders.left.style = static_cast<litehtml::border_style>(77);
     }},
    {"page_header_past_the_headers", [](page_layout& l) { l.pages[1].header = 1; }},
    {"page_of_no_height", [](page_layout& l) { l.pages[0].height = 0; }},
    {"pages_that_overlap", [](page_layout& l) { l.pages[1].top = 900; }},
    {"more_pages_than_printed",
     [](page_layout& l) {
         l.pages.clear();
         // max_pages + 1 pages of height 1, each starting where the last one ended, so only their
         // number breaks a rule.
         for (size_t i = 0; i <= max_pages; ++i) {
             l.pages.push_back({static_cast<int>(i), 1, -1});
         }
     }},
    {"font_too_large", [](page_layout& l) { l.fonts[7].size = 1 << 20; }},
};

class layout_wire_refuses : public ::testing::TestWithParam<broken_case> {};

// The layout is broken before writing, so the reader sees the bytes a faulty layout process would
// send.
TEST_P(layout_wire_refuses, a_layout_that_does_not_hold) {
    page_layout sent = sample_layout();
    GetParam().break_it(sent);
    page_layout got;
    EXPECT_FALSE(read_back(written(sent), got));
}

INSTANTIATE_TEST_SUITE_P(cases, layout_wire_refuses, ::testing::ValuesIn(broken_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(layout_wire, a_layout_cut_short_anywhere_or_with_more_after_it_is_refused) {
    const std::string whole = written(sample_layout());
    page_layout got;
    // Every proper prefix, starting from the empty string, must be refused, so the reader takes
    // nothing for a layout before its last byte.
    for (size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(read_back(whole.substr(0, length), got)) << "cut at " << length;
    }
    // One trailing NUL is refused as well: a layout must end exactly where the bytes end.
    EXPECT_FALSE(read_back(whole + '\0', got));
}

}  // namespace
