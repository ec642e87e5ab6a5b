// The canvas's page rules against a counting fake of the print engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/html_canvas.h"
#include "tests/printing/fake_print_engine.h"

namespace {

// sizeof counts the literal's closing NUL, so every load below passes sizeof(markup) - 1 and the
// canvas gets the eight characters of markup with no terminator.
const BYTE markup[] = "<p>x</p>";
// A sheet in device units; measures_again_only_when_the_geometry_changes expects its 4960 and 7015
// to reach the engine unchanged as viewport width and height.
const RECT a4_sheet = {0, 0, 4960, 7015};
// What scaled_page_width(4960, 600) returns, per the a4_600dpi width case below, so the canvas
// gets the scaled width the print job would compute for this sheet.
const int a4_scaled_width = 793;

class canvas_test : public ::testing::Test {
protected:
    // fake_engine is one global shared by every test in the program, so each test starts from
    // default answers and empty records. A test sets its answers after this and before it builds a
    // canvas.
    void SetUp() override { fake_engine = fake_print_engine(); }

    // The print job's loop: render, then step, until the canvas says there is no next page.
    static std::vector<bool> run_job_loop(html_canvas& canvas) {
        std::vector<bool> drawn;
        // A do-while renders one sheet before it asks for the next page, so a document with no
        // pages still yields exactly one false in drawn. The 100-sheet cap ends the loop if
        // next_page never says no.
        do {
            drawn.push_back(canvas.render_page(nullptr, a4_sheet, a4_scaled_width));
        } while (canvas.next_page(1) && drawn.size() < 100);
        return drawn;
    }
};

struct paging_case {
    const char* name;
    int measured_pages;
    HPRESULT measure_result;
    std::vector<int> rendered;  // page indexes the engine is asked to draw
    std::vector<bool> drawn;    // render_page's answers, one per sheet
};

// The last two cases end alike: one sheet on which render_page answers false and the engine is
// never asked to draw. In the failed case the fake still writes 4 into the page count, so
// page_count must come out 0 from the failure alone.
const paging_case paging_cases[] = {
    {"three_pages_in_order", 3, HPR_OK, {0, 1, 2}, {true, true, true}},
    {"one_page", 1, HPR_OK, {0}, {true}},
    {"no_pages_gives_one_empty_sheet", 0, HPR_OK, {}, {false}},
    {"failed_measure_counts_as_no_pages", 4, HPR_INVALID_STATE, {}, {false}},
};

class canvas_paging : public canvas_test, public ::testing::WithParamInterface<paging_case> {};

TEST_P(canvas_paging, job_loop_draws_each_page_once) {
    const paging_case& c = GetParam();
    fake_engine.measured_pages = c.measured_pages;
    fake_engine.measure_result = c.measure_result;
    html_canvas canvas;
    ASSERT_TRUE(canvas.load(markup, sizeof(markup) - 1));
    EXPECT_EQ(run_job_loop(canvas), c.drawn);
    EXPECT_EQ(fake_engine.rendered_pages, c.rendered);
    // Worked: three_pages_in_order expects 3, and failed_measure_counts_as_no_pages expects 0
    // although measured_pages is 4.
    EXPECT_EQ(canvas.page_count(), c.measure_result == HPR_OK ? c.measured_pages : 0);
    // One geometry, one measure, however many sheets.
    EXPECT_EQ(fake_engine.measures.size(), 1u);
}

// The case name becomes the test name suffix, so each name keeps to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(cases, canvas_paging, ::testing::ValuesIn(paging_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Trace over three pages: page 0 is drawn. A step of -1 from page 0 is refused, 2 lands on page 2,
// and 1 from page 2 is refused, so page 2 is drawn. Then 7 is refused and page 2 is drawn again,
// and -1 moves to page 1. A refused step leaves the current page where it was, which gives 0, 2,
// 2, 1.
TEST_F(canvas_test, next_page_stops_at_either_end_and_stays_there) {
    fake_engine.measured_pages = 3;
    html_canvas canvas;
    ASSERT_TRUE(canvas.load(markup, sizeof(markup) - 1));
    canvas.render_page(nullptr, a4_sheet, a4_scaled_width);
    EXPECT_FALSE(canvas.next_page(-1));  // before the first page
    EXPECT_TRUE(canvas.next_page(2));
    EXPECT_FALSE(canvas.next_page(1));  // past the last page
    canvas.render_page(nullptr, a4_sheet, a4_scaled_width);
    EXPECT_FALSE(canvas.next_page(7));
    canvas.render_page(nullptr, a4_sheet, a4_scaled_width);
    EXPECT_TRUE(canvas.next_page(-1));
    canvas.render_page(nullptr, a4_sheet, a4_scaled_width);
    EXPECT_EQ(fake_engine.rendered_pages, (std::vector<int>{0, 2, 2, 1}));
}

TEST_F(canvas_test, next_page_without_pages_keeps_the_first_page) {
    // Measured empty first; a later geometry finds pages, and printing starts at the first.
    fake_engine.measured_pages = 0;
    html_canvas canvas;
    ASSERT_TRUE(canvas.load(markup, sizeof(markup) - 1));
    EXPECT_FALSE(canvas.render_page(nullptr, a4_sheet, a4_scaled_width));
    EXPECT_FALSE(canvas.next_page(1));
    EXPECT_FALSE(canvas.next_page(1));
    // Only the stored answer changes here; the letter sheet below differs in size and scaled
    // width, so the canvas measures again.
    fake_engine.measured_pages = 2;
    const RECT letter_sheet = {0, 0, 5100, 6600};
    // It draws page 0: the refused steps taken while there were no pages did not move the current
    // page.
    EXPECT_TRUE(canvas.render_page(nullptr, letter_sheet, 816));
    EXPECT_EQ(fake_engine.rendered_pages, (std::vector<int>{0}));
}

TEST_F(canvas_test, measures_again_only_when_the_geometry_changes) {
    fake_engine.measured_pages = 5;
    html_canvas canvas;
    ASSERT_TRUE(canvas.load(markup, sizeof(markup) - 1));
    canvas.render_page(nullptr, a4_sheet, a4_scaled_width);
    // The same width and height, shifted by 100 units. Only one measure is expected after it, so
    // moving the rectangle alone is not a new geometry.
    const RECT moved = {100, 100, 5060, 7115};  // same size elsewhere
    canvas.render_page(nullptr, moved, a4_scaled_width);
    ASSERT_EQ(fake_engine.measures.size(), 1u);
    const RECT narrower = {0, 0, 4000, 7015};
    canvas.render_page(nullptr, narrower, a4_scaled_width);
    // The same rectangle with only the scaled width changed also counts as a new geometry, which
    // makes three measures in all.
    canvas.render_page(nullptr, narrower, 600);
    ASSERT_EQ(fake_engine.measures.size(), 3u);
    EXPECT_EQ(fake_engine.measures[0].scaled_width, a4_scaled_width);
    EXPECT_EQ(fake_engine.measures[0].viewport_width, 4960);
    EXPECT_EQ(fake_engine.measures[0].viewport_height, 7015);
    EXPECT_EQ(fake_engine.measures[1].viewport_width, 4000);
    EXPECT_EQ(fake_engine.measures[2].scaled_width, 600);
}

// load_result makes the fake refuse the markup. measured_pages is set only so that any measure
// that did happen would find pages to draw.
TEST_F(canvas_test, markup_the_engine_refuses_is_never_measured_or_drawn) {
    fake_engine.load_result = HPR_INVALID_FORMAT;
    fake_engine.measured_pages = 3;
    html_canvas canvas;
    EXPECT_FALSE(canvas.load(markup, sizeof(markup) - 1));
    EXPECT_FALSE(canvas.render_page(nullptr, a4_sheet, a4_scaled_width));
    EXPECT_TRUE(fake_engine.measures.empty());
    EXPECT_TRUE(fake_engine.rendered_pages.empty());
}

// The count is checked before any load, so the canvas's constructor makes the instance and its
// destructor releases it.
TEST_F(canvas_test, the_engine_instance_lives_as_long_as_the_canvas) {
    {
        html_canvas canvas;
        EXPECT_EQ(fake_engine.instances, 1);
    }
    EXPECT_EQ(fake_engine.instances, 0);
}

// trace is what load is expected to write to stderr for this title. An empty trace means nothing
// starting "title:" may appear.
struct title_case {
    const char* name;
    bool has_title;
    std::u16string title;
    std::string trace;  // UTF-8, as the debugger output shows it
};

const title_case title_cases[] = {
    {"latin", true, u"Invoice", "title: Invoice\n"},
    {"chinese", true, u"\u53d1\u7968", "title: \xe5\x8f\x91\xe7\xa5\xa8\n"},
    {"none", false, u"", ""},
};

class canvas_title : public canvas_test, public ::testing::WithParamInterface<title_case> {};

TEST_P(canvas_title, load_traces_the_first_title) {
    const title_case& c = GetParam();
    fake_engine.has_title = c.has_title;
    fake_engine.title = c.title;
    html_canvas canvas;
    ::testing::internal::CaptureStderr();
    // Only load runs inside the capture, so the title trace must come from load itself and not
    // from rendering.
    bool loaded = canvas.load(markup, sizeof(markup) - 1);
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded);
    if (c.trace.empty()) {
        EXPECT_EQ(output.find("title:"), std::string::npos) << output;
    } else {
        EXPECT_NE(output.find(c.trace), std::string::npos) << output;
    }
    // Every element the canvas held it let go again.
    EXPECT_EQ(fake_engine.element_uses, 0);
}

INSTANTIATE_TEST_SUITE_P(cases, canvas_title, ::testing::ValuesIn(title_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct width_case {
    const char* name;
    int physical_width;
    int logpixels_x;
    int scaled_width;
};

// Truncated, never rounded: A4 at 600 dpi is 793.58 CSS pixels wide and lays out at 793.
const width_case width_cases[] = {
    {"letter_600dpi", 5100, 600, 816}, {"a4_600dpi", 4960, 600, 793},
    {"a4_300dpi", 2480, 300, 793},     {"letter_300dpi", 2550, 300, 816},
    {"a4_1200dpi", 9921, 1200, 793},
};

// Not built on canvas_test: scaled_page_width is a free function and needs no fake engine.
class scaled_width : public ::testing::TestWithParam<width_case> {};

// Worked: letter at 600 dpi is 5100 / 600 = 8.5 inches, and times 96 that is exactly 816. For
// a4_1200dpi, 9921 * 96 / 1200 = 793.68, which truncates to 793.
TEST_P(scaled_width, is_the_page_width_in_css_pixels_truncated) {
    EXPECT_EQ(scaled_page_width(GetParam().physical_width, GetParam().logpixels_x),
              GetParam().scaled_width);
}

INSTANTIATE_TEST_SUITE_P(cases, scaled_width, ::testing::ValuesIn(width_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
