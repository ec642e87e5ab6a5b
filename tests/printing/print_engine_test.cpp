// The print engine stand-in: loading, pagination, drawing into a printer device context, the
// element look-up, and independent instances.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "htmlayout.h"
#include "pal/printer.h"
#include "pal/printer_surface.h"
#include "tests/printing/hostile_markup.h"
#include "tests/printing/pdf_tools.h"

namespace {

using hostile::repeat;

// An engine instance that goes away with the object.
class engine {
public:
    // The media type is set before anything is loaded. print_to_pdf passes "screen" through here
    // to select the other style rules.
    explicit engine(const char* media = "print") : hpr_(HTMPrintCreateInstance()) {
        HTMPrintSetMediaType(hpr_, media);
    }
    // Copies are deleted so the one handle is destroyed exactly once.
    ~engine() { HTMPrintDestroyInstance(hpr_); }
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;
    HPRINT get() const { return hpr_; }
    HPRESULT load(const std::string& markup) {
        // The base URL is empty, and the markup's bytes go without a terminator, their length
        // given as a DWORD.
        return HTMPrintLoadHtmlFromMemory(hpr_, "", reinterpret_cast<const BYTE*>(markup.data()),
                                          static_cast<DWORD>(markup.size()));
    }

private:
    HPRINT hpr_;
};

// Letter at 600 dpi: 816 CSS pixels wide, so a page is 1056 CSS pixels high.
const int sheet_width = 5100;
const int sheet_height = 6600;
const int sheet_dpi = 600;
// 5100 units at 600 dpi is 8.5 inches, and 8.5 times 96 CSS pixels is 816.
const int sheet_scaled_width = 816;

// Prints every page of markup into a PDF file the way the print job does; the page count.
int print_to_pdf(const std::string& markup, const std::string& path, const char* media = "print") {
    // Follows the print job's order: load the markup and make a PDF device context for the sheet.
    // Then measure once with the scaled width and the sheet in device units. Then StartDoc, a
    // StartPage, render and EndPage for each page, and EndDoc.
    engine e(media);
    // -1 marks a refused load, a value no page count can take.
    if (e.load(markup) != HPR_OK) return -1;
    HDC dc = pal_create_pdf_dc(path.c_str(), sheet_width, sheet_height, sheet_dpi);
    int pages = 0;
    HTMPrintMeasure(e.get(), dc, sheet_scaled_width, sheet_width, sheet_height, &pages);
    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = "test";
    StartDocA(dc, &info);
    // std::max prints one sheet even for a document with no pages. The return value still reports
    // the measured count, which is 0 in that case.
    for (int page = 0; page < std::max(pages, 1); ++page) {
        StartPage(dc);
        HTMPrintRender(e.get(), dc, 0, 0, page);
        EndPage(dc);
    }
    EndDoc(dc);
    DeleteDC(dc);
    return pages;
}

std::string block_of_height(int height) {
    // margin:0 makes the body exactly as tall as the div, so content_height in the measure cases
    // is the document's height.
    return "<body style='margin:0'><div style='height:" + std::to_string(height) +
           "px'></div></body>";
}

struct load_case {
    const char* name;
    std::string markup;
    HPRESULT result;
};

// Markup that is empty or only blanks is refused. Anything with text is taken, even without tags,
// with a NUL inside or with broken UTF-8. nul_inside gives the length 10 so that the NUL and the
// text after it stay in the string; built from the literal alone, the string would stop at the
// NUL.
const load_case load_cases[] = {
    {"empty", "", HPR_INVALID_FORMAT},
    {"blanks_only", " \t\r\n\f ", HPR_INVALID_FORMAT},
    {"text_without_tags", "hello", HPR_OK},
    {"full_document", "<!DOCTYPE html><html><body><p>x</p></body></html>", HPR_OK},
    {"nul_inside", std::string("<p>a\0b</p>", 10), HPR_OK},
    {"broken_utf8", "<p>\xE4\xB8</p><p>\xFF\xFE</p>", HPR_OK},
};

class engine_load : public ::testing::TestWithParam<load_case> {};

TEST_P(engine_load, takes_markup_that_holds_a_document) {
    engine e;
    EXPECT_EQ(e.load(GetParam().markup), GetParam().result);
    HELEMENT root = nullptr;
    // A root element exists exactly when the load was taken.
    EXPECT_EQ(HTMPrintGetRootElement(e.get(), &root) == HPR_OK, GetParam().result == HPR_OK);
}

INSTANTIATE_TEST_SUITE_P(cases, engine_load, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(engine, a_refused_load_leaves_no_document_behind) {
    engine e;
    ASSERT_EQ(e.load("<p>first</p>"), HPR_OK);
    // The refused second load also drops the first document: the measure that follows fails and
    // writes 0 pages over the -1.
    ASSERT_EQ(e.load("   "), HPR_INVALID_FORMAT);
    int pages = -1;
    EXPECT_NE(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    EXPECT_EQ(pages, 0);
}

struct measure_case {
    const char* name;
    int content_height;  // CSS pixels
    int viewport_width;  // device units; the page is 1000 CSS pixels high in every case
    int viewport_height;
    int pages;
};

// Pages are ceil(content height / page height), where the page height in CSS pixels is
// viewport_height scaled by 800 / viewport_width. Worked: 5000 units for 800 pixels is 6.25 units
// per pixel, so 6250 units are 1000 pixels high, and 2500 pixels need 3 pages. A height of 1001
// needs 2 pages, and 0 needs none.
const measure_case measure_cases[] = {
    {"nothing_to_show", 0, 800, 1000, 0},
    {"one_pixel", 1, 800, 1000, 1},
    {"exactly_one_page", 1000, 800, 1000, 1},
    {"one_pixel_more", 1001, 800, 1000, 2},
    {"two_and_a_half", 2500, 800, 1000, 3},
    {"device_units_twice_css", 2500, 1600, 2000, 3},
    {"device_units_at_600dpi", 2500, 5000, 6250, 3},
};

class engine_measure : public ::testing::TestWithParam<measure_case> {};

TEST_P(engine_measure, cuts_the_document_into_page_high_slices) {
    const measure_case& c = GetParam();
    engine e;
    ASSERT_EQ(e.load(block_of_height(c.content_height)), HPR_OK);
    int pages = -1;
    ASSERT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, c.viewport_width, c.viewport_height, &pages),
              HPR_OK);
    EXPECT_EQ(pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(cases, engine_measure, ::testing::ValuesIn(measure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(engine, refuses_a_geometry_without_area) {
    engine e;
    ASSERT_EQ(e.load(block_of_height(100)), HPR_OK);
    // Each row is a scaled width, a viewport width and a viewport height. A zero in any of them,
    // or a negative scaled width, is refused, and pages is set to 0.
    const int geometries[][3] = {{0, 800, 1000}, {800, 0, 1000}, {800, 800, 0}, {-5, 800, 1000}};
    for (const auto& g : geometries) {
        int pages = -1;
        EXPECT_EQ(HTMPrintMeasure(e.get(), nullptr, g[0], g[1], g[2], &pages),
                  HPR_INVALID_PARAMETER);
        EXPECT_EQ(pages, 0);
    }
}

struct page_cut {
    int position;
    int extent;
};

// The tag set with HTMPrintSetTag comes back as the first argument. extent points at the proposed
// height, in CSS pixels, of the page that starts at position.
void CALLBACK record_cut(LPVOID tag, int position, int* extent) {
    static_cast<std::vector<page_cut>*>(tag)->push_back({position, *extent});
}

// Lowers each page to at most 500 pixels.
void CALLBACK shorten_to_500(LPVOID, int, int* extent) { *extent = std::min(*extent, 500); }

// Asks for 400 pixels more than offered; the test below shows the engine keeps its own limit.
void CALLBACK stretch(LPVOID, int, int* extent) { *extent += 400; }

struct cut_case {
    const char* name;
    std::string markup;
    int pitch;  // CSS pixels from one unbreakable line to the next; the first starts at 0
};

// before, then count copies of item, then after.
std::string repeated(const std::string& before, const std::string& item, const std::string& after,
                     int count) {
    std::string markup = before;
    for (int i = 0; i < count; ++i) markup += item;
    return markup + after;
}

// A page of 1000 CSS pixels; a plain slice would cut each of these through a line.
const cut_case cut_cases[] = {
    {"lines_of_text",
     repeated("<body style='margin:0'>", "<div style='height:30px'>line</div>", "</body>", 100),
     30},
    {"rows_of_a_collapsed_table",
     repeated("<body style='margin:0'><table style='border-collapse:collapse'>",
              "<tr><td style='padding:0; border:1px solid black'>"
              "<div style='height:30px'>cell</div></td></tr>",
              "</table></body>", 100),
     31},
};

class engine_cuts : public ::testing::TestWithParam<cut_case> {};

TEST_P(engine_cuts, pages_start_where_a_line_starts) {
    const cut_case& c = GetParam();
    engine e;
    ASSERT_EQ(e.load(c.markup), HPR_OK);
    std::vector<page_cut> cuts;
    HTMPrintSetTag(e.get(), &cuts);
    HTMPrintSetNextPageCallback(e.get(), &record_cut);
    int pages = 0;
    ASSERT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    // The handler is called once per page, so the cuts list the pages in order.
    ASSERT_EQ(static_cast<int>(cuts.size()), pages);
    int expected_position = 0;
    for (const page_cut& cut : cuts) {
        EXPECT_EQ(cut.position, expected_position);
        // Worked for lines of 30: 33 lines take 990 of the 1000 pixels. The only extent that is at
        // most 1000, above 968 and leaves the next start on a multiple of 30 is 990, so the 34th
        // line starts the next page.
        EXPECT_EQ(cut.position % c.pitch, 0) << "page starts inside a line at " << cut.position;
        EXPECT_LE(cut.extent, 1000);
        // Only the line that did not fit moves on, not the lines before it.
        EXPECT_GT(cut.extent, 1000 - c.pitch - 2);
        // Pages follow each other with no gap or overlap: each one starts where the previous one's
        // extent ends.
        expected_position += cut.extent;
    }
    // Together the pages cover almost all 100 lines; with a pitch of 30 that is at least 2900
    // pixels.
    EXPECT_GE(expected_position, 100 * (c.pitch - 1));
}

INSTANTIATE_TEST_SUITE_P(cases, engine_cuts, ::testing::ValuesIn(cut_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct break_case {
    const char* name;
    std::string markup;
    std::vector<int> positions;  // where each page starts, CSS pixels; pages are 1000 high
};

// Forced breaks start a page where the style asks but never make an empty page, so a break before
// the first element or after the last adds nothing. A 1500-pixel block still fills pages at 0 and
// 1000 before the break starts a third page at 1500.
const break_case break_cases[] = {
    {"page_break_before",
     "<body style='margin:0'><div style='height:100px'>a</div>"
     "<div style='height:100px; page-break-before:always'>b</div>"
     "<div style='height:100px; page-break-before:always'>c</div></body>",
     {0, 100, 200}},
    {"break_after_page",
     "<body style='margin:0'><div style='height:100px; break-after:page'>a</div>"
     "<div style='height:100px'>b</div></body>",
     {0, 100}},
    {"break_before_the_first_element_adds_no_empty_page",
     "<body style='margin:0'><div style='height:100px; page-break-before:always'>a</div></body>",
     {0}},
    {"break_after_the_last_element_adds_no_empty_page",
     "<body style='margin:0'><div style='height:100px; page-break-after:always'>a</div></body>",
     {0}},
    {"long_content_before_a_break_still_fills_pages",
     "<body style='margin:0'><div style='height:1500px'></div>"
     "<div style='height:100px; page-break-before:always'>b</div></body>",
     {0, 1000, 1500}},
    {"auto_breaks_nothing",
     "<body style='margin:0'><div style='height:100px; page-break-before:auto'>a</div>"
     "<div style='height:100px; break-before:auto'>b</div></body>",
     {0}},
};

class engine_breaks : public ::testing::TestWithParam<break_case> {};

TEST_P(engine_breaks, pages_end_where_the_style_asks) {
    engine e;
    ASSERT_EQ(e.load(GetParam().markup), HPR_OK);
    std::vector<page_cut> cuts;
    HTMPrintSetTag(e.get(), &cuts);
    HTMPrintSetNextPageCallback(e.get(), &record_cut);
    int pages = 0;
    ASSERT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    std::vector<int> positions;
    for (const page_cut& cut : cuts) positions.push_back(cut.position);
    // The positions are where the pages start, collected from the next-page handler in order.
    EXPECT_EQ(positions, GetParam().positions);
    EXPECT_EQ(pages, static_cast<int>(GetParam().positions.size()));
}

INSTANTIATE_TEST_SUITE_P(cases, engine_breaks, ::testing::ValuesIn(break_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(engine, next_page_handler_may_shorten_a_page_but_not_lengthen_it) {
    engine e;
    ASSERT_EQ(e.load(block_of_height(2500)), HPR_OK);
    int pages = 0;
    HTMPrintSetNextPageCallback(e.get(), &shorten_to_500);
    ASSERT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    // 2500 pixels in pages of 500 give 5 pages.
    EXPECT_EQ(pages, 5);
    HTMPrintSetNextPageCallback(e.get(), &stretch);
    ASSERT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    // The stretched page, 1400 pixels, is held to 1000, so 2500 pixels need 3 pages again.
    EXPECT_EQ(pages, 3);
}

// Returning TRUE must end the look-up after the first match. Any later call would overwrite param
// with the second title, and the text check below would fail.
BOOL CALLBACK keep_first(HELEMENT he, LPVOID param) {
    *static_cast<HELEMENT*>(param) = he;
    return TRUE;
}

void CALLBACK collect_text(const char16_t* text, UINT length, LPVOID param) {
    // Appending works whether the text arrives in one call or in several.
    static_cast<std::u16string*>(param)->append(text, length);
}

TEST(engine, finds_the_first_title_and_reads_it_as_utf16) {
    engine e;
    // Two titles; the UTF-8 in the first must come back as UTF-16.
    ASSERT_EQ(e.load("<html><head><title>Invoice \xe5\x8f\x91\xe7\xa5\xa8</title>"
                     "<title>second</title></head><body>x</body></html>"),
              HPR_OK);
    HELEMENT root = nullptr;
    ASSERT_EQ(HTMPrintGetRootElement(e.get(), &root), HPR_OK);
    HELEMENT title = nullptr;
    ASSERT_EQ(HTMLayoutSelectElements(root, "title", &keep_first, &title), HLDOM_OK);
    ASSERT_NE(title, nullptr);
    std::u16string text;
    EXPECT_EQ(HTMLayoutGetElementInnerTextCB(title, &collect_text, &text), HLDOM_OK);
    EXPECT_EQ(text, u"Invoice \u53d1\u7968");

    HELEMENT none = nullptr;
    // With no match the callback is never called and param stays null, yet the look-up still
    // succeeds.
    EXPECT_EQ(HTMLayoutSelectElements(root, "blink", &keep_first, &none), HLDOM_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(engine, stale_handles_are_refused) {
    // Raw calls instead of the engine wrapper, so that the instance can be destroyed twice.
    HPRINT hpr = HTMPrintCreateInstance();
    ASSERT_EQ(HTMPrintLoadHtmlFromMemory(hpr, "", reinterpret_cast<const BYTE*>("<p>x</p>"), 8),
              HPR_OK);
    HELEMENT root = nullptr;
    ASSERT_EQ(HTMPrintGetRootElement(hpr, &root), HPR_OK);
    // A new document invalidates the old one's elements.
    ASSERT_EQ(HTMPrintLoadHtmlFromMemory(hpr, "", reinterpret_cast<const BYTE*>("<p>y</p>"), 8),
              HPR_OK);
    EXPECT_EQ(HTMLayout_UseElement(root), HLDOM_INVALID_HANDLE);
    ASSERT_EQ(HTMPrintDestroyInstance(hpr), HPR_OK);
    // Once destroyed, the handle is refused by every call, including a second destroy.
    EXPECT_EQ(HTMPrintDestroyInstance(hpr), HPR_INVALID_HANDLE);
    EXPECT_EQ(HTMPrintSetMediaType(hpr, "print"), HPR_INVALID_HANDLE);
    int pages = 0;
    EXPECT_EQ(HTMPrintMeasure(hpr, nullptr, 800, 800, 1000, &pages), HPR_INVALID_HANDLE);
}

TEST(engine, renders_only_into_an_open_printer_document) {
    scratch_folder folder;
    engine e;
    ASSERT_EQ(e.load("<p>x</p>"), HPR_OK);
    HDC dc =
        pal_create_pdf_dc(folder.file("out.pdf").c_str(), sheet_width, sheet_height, sheet_dpi);
    int pages = 0;
    ASSERT_EQ(HTMPrintMeasure(e.get(), dc, sheet_scaled_width, sheet_width, sheet_height, &pages),
              HPR_OK);
    // Measuring with the device context works before StartDoc, but drawing needs an open document,
    // and a null context is refused too.
    EXPECT_NE(HTMPrintRender(e.get(), dc, 0, 0, 0), HPR_OK);  // before StartDoc
    EXPECT_NE(HTMPrintRender(e.get(), nullptr, 0, 0, 0), HPR_OK);
    DeleteDC(dc);
}

// A red square in the given image format, as a data: URI.
std::string red_square_uri(int size, const char* format = "png") {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, 0xe01010ff);
    gchar* bytes = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &length, format, nullptr, nullptr);
    g_object_unref(pixbuf);
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes), length);
    std::string uri = std::string("data:image/") + format + ";base64," + base64;
    g_free(base64);
    // The saved image and the base64 text are both buffers handed back by GLib calls, and both are
    // freed with g_free once they have been copied into uri.
    g_free(bytes);
    return uri;
}

int pdf_image_count(const std::string& pdf) {
    // pdfimages -list: two heading lines, then one line per image.
    const std::string list = command_output("pdfimages -list '" + pdf + "'");
    int lines = 0;
    for (char c : list) lines += c == '\n';
    // With no output at all, as when pdfimages fails, the count is 0 rather than -2.
    return std::max(0, lines - 2);
}

struct image_case {
    const char* name;
    std::string src;
    int images;
};

const image_case image_cases[] = {
    {"png", red_square_uri(48, "png"), 1},
    {"jpeg", red_square_uri(48, "jpeg"), 1},
    {"bmp", red_square_uri(48, "bmp"), 1},
    {"not_an_image", "data:image/png;base64,AAAAAAAA", 0},
    {"broken_base64", "data:image/png;base64,!!!", 0},
    {"file_on_disk", "file:///usr/share/pixmaps/debian-logo.png", 0},
    {"progressive_jpeg", hostile::data_uri(hostile::progressive_jpeg(300, 300, 0), "image/jpeg"),
     1},
    // Every scan is decoded over the whole image again: 2,000 of them over a megapixel is more
    // work than a document's images may take, known before decoding starts.
    {"progressive_jpeg_scanned_over_and_over",
     hostile::data_uri(hostile::progressive_jpeg(1000, 1000, 2000), "image/jpeg"), 0},
};

class engine_images : public ::testing::TestWithParam<image_case> {};

TEST_P(engine_images, data_uri_images_are_drawn_and_others_skipped) {
    scratch_folder folder;
    const std::string pdf = folder.file("image.pdf");
    // Whether the image is drawn or skipped, the document is one page with the text on both sides
    // of the image.
    ASSERT_EQ(print_to_pdf("<p>before</p><img src='" + GetParam().src +
                               "' width='96' height='96'><p>after</p>",
                           pdf),
              1);
    EXPECT_EQ(pdf_image_count(pdf), GetParam().images);
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("before"), std::string::npos);
    EXPECT_NE(text.find("after"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(cases, engine_images, ::testing::ValuesIn(image_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A PNG of width x height pixels, one bit each, all black: small to send, huge to decode.
std::string black_bitmap_uri(int width, int height) {
    // The PNG signature, then IHDR, one IDAT and IEND. Each chunk is written as a length, a type,
    // the data and a CRC-32 over the type and data.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&png](const char* type, const std::string& data) {
        // Big-endian, as PNG stores every number.
        auto be32 = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        };
        png += be32(static_cast<uint32_t>(data.size()));
        const std::string body = type + data;
        png += body;
        png += be32(static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    for (int v : {width, height}) {
        // Width, then height, each as four big-endian bytes.
        header += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit grey, no interlace
    chunk("IHDR", header);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // Every byte is zero: filter type 0 and pixels of value 0. Worked: a row 20000 pixels wide
    // takes 1 + 2500 bytes.
    const std::string row(1 + (width + 7) / 8, '\0');  // filter byte, then the pixels
    std::string compressed;
    char out[65536];
    // One pass more than there are rows: the last pass gives no input and Z_FINISH to end the
    // stream.
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        // Drains output while deflate fills the whole 64 KiB buffer, so nothing is left waiting
        // inside zlib when the loop moves on.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof(out);
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            compressed.append(out, sizeof(out) - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", compressed);
    chunk("IEND", "");
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
    std::string uri = std::string("data:image/png;base64,") + base64;
    g_free(base64);
    return uri;
}

const pdf_word* find_word(const std::vector<pdf_word>& words, const std::string& text) {
    for (const pdf_word& w : words) {
        // The first word whose text matches exactly, or nullptr when none does.
        if (w.text == text) return &w;
    }
    return nullptr;
}

TEST(engine, an_image_over_the_pixel_budget_keeps_its_box_empty_and_the_rest_prints) {
    // 400 megapixels, 1.6 GB once decoded; the second image is small.
    scratch_folder folder;
    const std::string pdf = folder.file("budget.pdf");
    // At one bit a pixel the raw rows come to about 50 MB, but deflate shrinks rows of zeros to a
    // small fraction of that, so the URI stays small.
    ASSERT_EQ(print_to_pdf("<p>before</p><img src='" + black_bitmap_uri(20000, 20000) +
                               "' width='300' height='200'><img src='" + red_square_uri(48) +
                               "' width='96' height='96'><p>after</p>",
                           pdf),
              1);
    // Only the small square reaches the PDF.
    EXPECT_EQ(pdf_image_count(pdf), 1);
    const std::vector<pdf_word> words = pdf_words(pdf);
    const pdf_word* before = find_word(words, "before");
    const pdf_word* after = find_word(words, "after");
    ASSERT_TRUE(before && after);
    // The refused image still takes its 200 CSS pixels (150 points) of height.
    EXPECT_GT(after->top - before->bottom, 150);
}

// Header, two body rows and footer of a two-column table; every word is one cell.
const char* const section_rows[][2] = {
    {"HeadA", "HeadB"}, {"BodyA1", "BodyB1"}, {"BodyA2", "BodyB2"}, {"FootA", "FootB"}};

// cell chooses td or th; row indexes section_rows.
std::string section_row(int row, const char* cell = "td") {
    const std::string open = std::string("<") + cell + ">", close = std::string("</") + cell + ">";
    return "<tr>" + open + section_rows[row][0] + close + open + section_rows[row][1] + close +
           "</tr>";
}

struct section_case {
    const char* name;
    std::string markup;
};

// The markup order varies, with tfoot before the body or before thead, yet the header must print
// first and the footer last.
const section_case section_cases[] = {
    {"thead_tbody_tfoot_with_borders", "<table border='1'><thead>" + section_row(0, "th") +
                                           "</thead><tbody>" + section_row(1) + section_row(2) +
                                           "</tbody><tfoot>" + section_row(3) + "</tfoot></table>"},
    {"tfoot_written_before_the_body", "<table border='1'><thead>" + section_row(0, "th") +
                                          "</thead><tfoot>" + section_row(3) + "</tfoot><tbody>" +
                                          section_row(1) + section_row(2) + "</tbody></table>"},
    {"without_tbody_or_borders", "<table><thead>" + section_row(0) + "</thead>" + section_row(1) +
                                     section_row(2) + "<tfoot>" + section_row(3) +
                                     "</tfoot></table>"},
    {"collapsed_borders",
     "<style>table{border-collapse:collapse} td{border:1px solid black}</style><table><thead>" +
         section_row(0) + "</thead><tbody>" + section_row(1) + section_row(2) + "</tbody><tfoot>" +
         section_row(3) + "</tfoot></table>"},
    {"page_style_names_the_groups",
     "<style>thead{display:table-header-group} tfoot{display:table-footer-group}</style>"
     "<table><tfoot>" +
         section_row(3) + "</tfoot><thead>" + section_row(0) + "</thead><tbody>" + section_row(1) +
         section_row(2) + "</tbody></table>"},
};

class engine_table_sections : public ::testing::TestWithParam<section_case> {};

TEST_P(engine_table_sections, header_and_footer_are_rows_in_their_columns) {
    scratch_folder folder;
    const std::string pdf = folder.file("sections.pdf");
    ASSERT_EQ(print_to_pdf("<body>" + GetParam().markup + "</body>", pdf), 1);
    const std::vector<pdf_word> words = pdf_words(pdf);
    const pdf_word* cells[4][2];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 2; ++col) {
            cells[row][col] = find_word(words, section_rows[row][col]);
            ASSERT_NE(cells[row][col], nullptr) << section_rows[row][col];
        }
    }
    for (int row = 0; row < 4; ++row) {
        // The cells of a row side by side, the first column left of the second.
        EXPECT_NEAR(cells[row][0]->top, cells[row][1]->top, 1.0) << section_rows[row][0];
        // Every first-column word must end left of every second-column word, in any row, so
        // neither column spills into the other.
        for (int other = 0; other < 4; ++other) {
            EXPECT_LT(cells[row][0]->right, cells[other][1]->left)
                << section_rows[row][0] << " reaches into the column of " << section_rows[other][1];
        }
        // Rows one below the other, header first and footer last, none overlapping.
        if (row > 0) {
            EXPECT_LE(cells[row - 1][0]->bottom, cells[row][0]->top)
                << section_rows[row - 1][0] << " is not above " << section_rows[row][0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, engine_table_sections, ::testing::ValuesIn(section_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(engine, a_table_header_is_drawn_again_at_the_top_of_each_page_the_table_continues_on) {
    // A 300-pixel paragraph and then 120 rows of at least 20 pixels make 2,700 pixels or more,
    // which the check below expects to span at least 3 pages of 1056.
    std::string markup =
        "<body style='margin:0'><p style='height:300px'>before</p><table>"
        "<thead><tr><th>Number</th><th>Header</th></tr></thead><tbody>";
    const int rows = 120;
    for (int i = 0; i < rows; ++i) {
        markup += "<tr><td style='height:20px'>row" + std::to_string(i) + "</td><td>x</td></tr>";
    }
    markup += "</tbody></table><p>after</p></body>";
    scratch_folder folder;
    const std::string pdf = folder.file("header.pdf");
    const int pages = print_to_pdf(markup, pdf);
    ASSERT_GE(pages, 3);
    std::map<std::string, int> seen;
    for (int page = 1; page <= pages; ++page) {
        const std::vector<pdf_word> words = pdf_words(pdf, page);
        ASSERT_FALSE(words.empty()) << "page " << page;
        const pdf_word* header = find_word(words, "Header");
        ASSERT_NE(header, nullptr) << "no header on page " << page;
        for (const pdf_word& w : words) {
            // Only the row cells count; the prefix test skips "Header", "Number" and the rest.
            if (w.text.rfind("row", 0) != 0) continue;
            ++seen[w.text];
            // Every row lies below the header of its own page, including a repeated header.
            EXPECT_GT(w.top, header->bottom) << w.text << " above the header on page " << page;
        }
        if (page > 1) {
            // Nothing of the page above the header.
            for (const pdf_word& w : words) EXPECT_GE(w.top, header->top - 0.5) << w.text;
        }
    }
    for (int i = 0; i < rows; ++i) {
        // Each row appears exactly once, none lost or doubled at a page edge where the header is
        // drawn again.
        EXPECT_EQ(seen["row" + std::to_string(i)], 1) << "row" << i;
    }
}

// Formatting elements closed out of order by their block are opened again, one level deeper,
// before the next text: each round nests the list of the round before.
std::string misnested_rounds(int rounds, int per_round) {
    // Worked: with 2 rounds of 3, the ids run 0 to 5, and each round adds "<div>", three bold
    // start tags and "</div>x".
    std::string markup;
    for (int r = 0; r < rounds; ++r) {
        markup += "<div>";
        for (int i = 0; i < per_round; ++i) {
            markup += "<b id=" + std::to_string(r * per_round + i) + ">";
        }
        markup += "</div>x";
    }
    return markup;
}

struct bound_case {
    const char* name;
    std::string markup;
    HPRESULT result;
};

// The refused cases are deep, either by nesting or by formatting reopened each round. The taken
// cases are as long or longer but are expected to stay within the depth the engine allows.
const bound_case bound_cases[] = {
    {"divs_20000_deep", repeat("<div>", 20000) + "deep", HPR_INVALID_FORMAT},
    {"divs_100000_deep", repeat("<div>", 100000) + "deep", HPR_INVALID_FORMAT},
    {"closed_divs_20000_deep", repeat("<div>", 20000) + "deep" + repeat("</div>", 20000),
     HPR_INVALID_FORMAT},
    {"tables_in_cells_5000_deep", repeat("<table><tr><td>", 5000) + "deep", HPR_INVALID_FORMAT},
    {"formatting_reopened_deeper_each_round", misnested_rounds(40, 300), HPR_INVALID_FORMAT},
    {"divs_300_deep", repeat("<div>", 300) + "deep", HPR_OK},
    {"unclosed_paragraphs_list_items_and_cells",
     repeat("<p>para", 5000) + "<ul>" + repeat("<li>item", 5000) + "</ul><table>" +
         repeat("<tr><td>cell<td>cell", 5000) + "</table>",
     HPR_OK},
    {"the_same_bold_left_open_in_every_block", repeat("<div><b>bold</div>", 5000), HPR_OK},
};

class engine_bounds : public ::testing::TestWithParam<bound_case> {};

TEST_P(engine_bounds, documents_past_the_limits_are_refused_before_layout) {
    engine e;
    EXPECT_EQ(e.load(GetParam().markup), GetParam().result);
    // The instance goes on with the next document either way.
    ASSERT_EQ(e.load("<p>next</p>"), HPR_OK);
    int pages = 0;
    EXPECT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    EXPECT_EQ(pages, 1);
}

INSTANTIATE_TEST_SUITE_P(cases, engine_bounds, ::testing::ValuesIn(bound_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a hostile case ends: the load refuses it, the measure refuses it, or it prints.
enum class ending { refused_at_load, refused_at_measure, printed };

struct hostile_case {
    const char* name;
    std::string markup;
    ending end;
    int most_pages;  // when printed
};

// Markup shaped to cost the parser or the layout far more than its size, each small enough for
// a quick run. Every one ends within the engine's bounds, refused or printed, and the instance
// goes on with the next document.
const hostile_case hostile_cases[] = {
    {"comment_then_bold", hostile::comment_then_bold(3000), ending::refused_at_load, 0},
    {"raw_text_ended_by_longer_name", hostile::raw_text_ended_by_longer_name(2),
     ending::refused_at_load, 0},
    {"quote_around_list", hostile::quote_around_list(600), ending::refused_at_load, 0},
    {"bold_around_block", hostile::bold_around_block(600), ending::refused_at_load, 0},
    {"formatting_reopened", hostile::formatting_reopened(100, 5100), ending::refused_at_load, 0},
    // Spans are capped as browsers cap them: a thousand columns, laid out at once.
    {"wide_rows", hostile::wide_rows(25, 1000000), ending::printed, 1},
    {"rowspan_staircase", hostile::rowspan_staircase(1500), ending::refused_at_load, 0},
    // Matching this selector takes years; the layout process is stopped at its CPU limit.
    {"selector_backtracking", hostile::selector_backtracking(8, 400), ending::refused_at_load, 0},
    {"huge_letter", hostile::huge_letter(99999999), ending::refused_at_measure, 0},
    {"tall_block", hostile::tall_block(200000000), ending::refused_at_measure, 0},
};

class engine_hostile : public ::testing::TestWithParam<hostile_case> {};

TEST_P(engine_hostile, ends_within_the_bounds_and_the_instance_goes_on) {
    const hostile_case& c = GetParam();
    engine e;
    const HPRESULT loaded = e.load(c.markup);
    EXPECT_EQ(loaded == HPR_OK, c.end != ending::refused_at_load);
    if (loaded == HPR_OK) {
        int pages = -1;
        // Letter at 600 dpi, measured as print_to_pdf measures it.
        const HPRESULT measured = HTMPrintMeasure(e.get(), nullptr, 816, 5100, 6600, &pages);
        EXPECT_EQ(measured == HPR_OK, c.end == ending::printed);
        if (measured == HPR_OK) {
            EXPECT_GE(pages, 1);
            EXPECT_LE(pages, c.most_pages);
        } else {
            // A refused measure still writes 0 pages over the -1.
            EXPECT_EQ(pages, 0);
        }
    }
    // Whatever happened, the same instance must then take a plain document and measure it.
    ASSERT_EQ(e.load("<p>next</p>"), HPR_OK);
    int pages = 0;
    EXPECT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    EXPECT_EQ(pages, 1);
}

INSTANTIATE_TEST_SUITE_P(cases, engine_hostile, ::testing::ValuesIn(hostile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pids of this process's children running the layout program.
std::vector<pid_t> layout_processes() {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    // A failed opendir leaves proc null, and the loop never runs.
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        // atoi gives 0 for entries whose names are not numbers, and those entries are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // A process that has ended by now gives an empty line, which the parenthesis check skips.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state ppid ...: the command may hold blanks, the parenthesis closes it.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        const std::string command = line.substr(line.find('(') + 1, close - line.find('(') - 1);
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == getpid() && command.rfind("htmlayout_layo", 0) == 0) {
            found.push_back(pid);
        }
    }
    if (proc) closedir(proc);
    return found;
}

TEST(engine, a_layout_process_that_ends_leaves_a_refused_document_and_the_next_one_loads) {
    engine e;
    ASSERT_EQ(e.load("<p>first</p>"), HPR_OK);
    const std::vector<pid_t> processes = layout_processes();
    // After a load, exactly one layout process is a child of this one.
    ASSERT_EQ(processes.size(), 1u);
    // As if the markup had crashed it or it had run out of time.
    ASSERT_EQ(kill(processes[0], SIGKILL), 0);
    int pages = -1;
    EXPECT_NE(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    // The measure fails because the process is lost, and it writes 0 pages.
    EXPECT_EQ(pages, 0);
    HELEMENT root = nullptr;
    EXPECT_NE(HTMPrintGetRootElement(e.get(), &root), HPR_OK);
    // The process is gone for good, not left behind unreaped.
    EXPECT_TRUE(layout_processes().empty());
    // The instance recovers: the next document loads and measures one page.
    ASSERT_EQ(e.load("<p>second</p>"), HPR_OK);
    EXPECT_EQ(HTMPrintMeasure(e.get(), nullptr, 800, 800, 1000, &pages), HPR_OK);
    EXPECT_EQ(pages, 1);
}

std::string sample_markup() {
    return "<html><head><title>Sample</title><style>"
           "td, th { border: 1px solid black; padding: 4px 8px; }"
           "table { border-collapse: collapse; }</style></head><body>"
           "<h1>Quarterly report</h1>"
           "<p>The quick brown fox jumps over the lazy dog.</p>"
           "<p>\xe6\x89\x93\xe5\x8d\xb0\xe6\xb5\x8b\xe8\xaf\x95\xef\xbc\x9a"
           "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac</p>"  // 打印测试：中文文本
           "<table><tr><th>Item</th><th>Amount</th></tr>"
           "<tr><td>Apples</td><td>12</td></tr><tr><td>Pears</td><td>7</td></tr></table>"
           "<p><img src='" +
           red_square_uri(48) +
           "' width='96' height='96'></p>"
           "</body></html>";
}

// Text extraction finds the words only if they were drawn as text, not as pictures. pdffonts must
// list a font with CJK in its name for the Chinese line.
TEST(engine, prints_text_as_text_chinese_with_a_cjk_font_and_images) {
    scratch_folder folder;
    const std::string pdf = folder.file("sample.pdf");
    ASSERT_EQ(print_to_pdf(sample_markup(), pdf), 1);
    EXPECT_EQ(pdf_page_count(pdf), 1);
    const std::string text = pdf_text(pdf);
    for (const char* word : {"Quarterly report", "quick brown fox", "Apples", "Amount",
                             "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word << " missing from:\n" << text;
    }
    EXPECT_NE(command_output("pdffonts '" + pdf + "'").find("CJK"), std::string::npos);
    EXPECT_EQ(pdf_image_count(pdf), 1);
}

struct link_area {
    RECT area;
    std::string url;
};

void CALLBACK record_link(LPVOID tag, const RECT* area, LPCSTR url) {
    // The tag set with HTMPrintSetTag comes back as the first argument; the area and url are
    // copied as they arrive.
    static_cast<std::vector<link_area>*>(tag)->push_back({*area, url});
}

TEST(engine, reports_the_links_of_the_page_it_draws_in_device_units) {
    // Two sheets of 1000 CSS pixels, drawn at twice that in device units.
    const std::string markup =
        "<body style='margin:0'><div style='height:1000px'><a href='one.html'>one</a></div>"
        "<div style='height:1000px'><p style='margin:0'>text "
        "<a href='two.html'>two</a></p></div></body>";
    scratch_folder folder;
    engine e;
    ASSERT_EQ(e.load(markup), HPR_OK);
    std::vector<link_area> links;
    HTMPrintSetTag(e.get(), &links);
    HTMPrintSetHyperlinkAreaCallback(e.get(), &record_link);
    // 1600 by 2000 units at 192 dpi with a scaled width of 800 gives two device units per CSS
    // pixel. Each 1000-pixel block is therefore one sheet of 2000 units.
    HDC dc = pal_create_pdf_dc(folder.file("links.pdf").c_str(), 1600, 2000, 192);
    int pages = 0;
    ASSERT_EQ(HTMPrintMeasure(e.get(), dc, 800, 1600, 2000, &pages), HPR_OK);
    ASSERT_EQ(pages, 2);
    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    StartDocA(dc, &info);
    StartPage(dc);
    // Only page index 1 is drawn, so only the link on it may be reported, not the one on page 0.
    EXPECT_EQ(HTMPrintRender(e.get(), dc, 0, 0, 1), HPR_OK);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, "two.html");
    // On the second sheet's first line, right of "text ".
    EXPECT_GE(links[0].area.top, 0);
    // Measured from the top of the sheet being drawn, not of the document: two.html lies 1000
    // pixels down the document but on the second sheet's first line.
    EXPECT_LT(links[0].area.top, 20);
    EXPECT_GT(links[0].area.left, 20);
    EXPECT_GT(links[0].area.right, links[0].area.left);
    EXPECT_GT(links[0].area.bottom, links[0].area.top + 20);  // a 16-pixel line, doubled
}

TEST(engine, media_type_selects_the_style_rules) {
    const std::string markup =
        "<style>@media print { .screen { display: none } } "
        "@media screen { .paper { display: none } }</style>"
        "<p class='screen'>on screen</p><p class='paper'>on paper</p>";
    scratch_folder folder;
    // The same markup under two media types; each type picks the @media block of its name.
    ASSERT_GE(print_to_pdf(markup, folder.file("print.pdf"), "print"), 1);
    ASSERT_GE(print_to_pdf(markup, folder.file("screen.pdf"), "screen"), 1);
    const std::string printed = pdf_text(folder.file("print.pdf"));
    const std::string shown = pdf_text(folder.file("screen.pdf"));
    EXPECT_NE(printed.find("on paper"), std::string::npos);
    EXPECT_EQ(printed.find("on screen"), std::string::npos);
    EXPECT_NE(shown.find("on screen"), std::string::npos);
    EXPECT_EQ(shown.find("on paper"), std::string::npos);
}

TEST(engine, instances_on_different_threads_share_nothing) {
    scratch_folder folder;
    const int jobs = 4;
    std::vector<int> pages(jobs, -1);
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
        // Each thread writes only pages[j], so the shared vector needs no lock, and it is read
        // only after every thread has joined.
        threads.emplace_back([&, j] {
            std::string markup = "<body>";
            // Job j has 60 * (j + 1) paragraphs, so later jobs run to more pages, and the check
            // that pages[j] > j tells the jobs apart.
            for (int row = 0; row < 60 * (j + 1); ++row) {
                markup += "<p>job" + std::to_string(j) + " row " + std::to_string(row) + "</p>";
            }
            pages[j] =
                print_to_pdf(markup + "</body>", folder.file("job" + std::to_string(j) + ".pdf"));
        });
    }
    for (auto& t : threads) t.join();
    for (int j = 0; j < jobs; ++j) {
        const std::string pdf = folder.file("job" + std::to_string(j) + ".pdf");
        EXPECT_GT(pages[j], j);
        EXPECT_EQ(pdf_page_count(pdf), pages[j]);
        const std::string text = pdf_text(pdf);
        EXPECT_NE(text.find("job" + std::to_string(j) + " row 0"), std::string::npos);
        EXPECT_NE(text.find("job" + std::to_string(j) + " row " + std::to_string(60 * (j + 1) - 1)),
                  std::string::npos);
        // No other job's text may appear in this job's PDF.
        for (int other = 0; other < jobs; ++other) {
            if (other != j) {
                EXPECT_EQ(text.find("job" + std::to_string(other)), std::string::npos);
            }
        }
    }
}

}  // namespace
