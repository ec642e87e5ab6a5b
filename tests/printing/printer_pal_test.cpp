// The printer half of the PAL without a printer: MulDiv, and the life of a printer device context
// that writes its document to a file.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "pal/printer.h"
#include "pal/printer_surface.h"
#include "tests/printing/pdf_tools.h"

namespace {

// One row of the MulDiv table: name becomes the test's suffix, and result is what number ×
// numerator ÷ denominator must return.
struct muldiv_case {
    const char* name;
    int number, numerator, denominator, result;
};

// Worked rows: 5100 × 2540 ÷ 600 is exactly 21590; 4960 × 2540 ÷ 600 is 20997.33, so 20997; 10 × 3
// ÷ −4 is −7.5, which rounds away from zero to −8; 2,000,000,000 × 3 overflows 32 bits before ÷ 4
// gives 1,500,000,000. A zero divisor, or INT_MAX × 2 overflowing the result, must give −1.
const muldiv_case muldiv_cases[] = {
    {"letter_to_himetric", 5100, 2540, 600, 21590},
    {"a4_to_himetric_rounds_down", 4960, 2540, 600, 20997},
    {"half_rounds_away_from_zero", 1, 1, 2, 1},
    {"negative_half_rounds_away_from_zero", -1, 1, 2, -1},
    {"negative_divisor", 10, 3, -4, -8},
    {"product_beyond_32_bits", 2000000000, 3, 4, 1500000000},
    {"zero_divisor", 5, 5, 0, -1},
    {"result_beyond_32_bits", INT_MAX, 2, 1, -1},
};

class muldiv : public ::testing::TestWithParam<muldiv_case> {};

TEST_P(muldiv, multiplies_wide_and_rounds) {
    const muldiv_case& c = GetParam();
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result);
}

// The lambda turns each row's name into its test name, so a failure reads as
// cases/muldiv.multiplies_wide_and_rounds/zero_divisor; names must therefore stay letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(cases, muldiv, ::testing::ValuesIn(muldiv_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class pdf_device_context : public ::testing::Test {
protected:
    void SetUp() override {
        // 4960 × 7015 at 600 per inch is 210 × 297 mm, A4, which the pdfinfo check below relies
        // on.
        dc = pal_create_pdf_dc(folder.file("out.pdf").c_str(), 4960, 7015, 600);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { DeleteDC(dc); }

    // Builds a zero-filled DOCINFOA with cbSize set. A null output leaves the document going to
    // the file the device context was created with.
    DOCINFOA document(LPCSTR output = nullptr) const {
        DOCINFOA info = {};
        info.cbSize = sizeof(info);
        info.lpszDocName = "doc";
        info.lpszOutput = output;
        return info;
    }

    scratch_folder folder;
    HDC dc = nullptr;
};

TEST_F(pdf_device_context, reports_its_page_and_resolution) {
    // The device context reports back exactly the size and resolution it was created with. HORZRES
    // equals the physical width, and the mapping mode starts as MM_TEXT.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4960);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 7015);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4960);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
}

// Page and end-of-document calls are refused while no document is open, and no cairo context
// exists until StartDocA. A second StartDocA while one document is open is refused too.
TEST_F(pdf_device_context, pages_outside_a_document_are_refused) {
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(pal_printer_cairo(dc), nullptr);
    const DOCINFOA info = document();
    ASSERT_GT(StartDocA(dc, &info), 0);
    EXPECT_EQ(StartDocA(dc, &info), SP_ERROR);  // one document at a time
    EXPECT_NE(pal_printer_cairo(dc), nullptr);
    EXPECT_EQ(EndPage(dc), SP_ERROR);  // no page started
}

TEST_F(pdf_device_context, writes_one_pdf_page_per_page_at_end_of_document) {
    const DOCINFOA info = document();
    ASSERT_GT(StartDocA(dc, &info), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
    }
    // The PDF is written only at EndDoc: until then pdf_page_count reports −1 for out.pdf.
    EXPECT_EQ(pdf_page_count(folder.file("out.pdf")), -1);  // nothing before the end
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(pdf_page_count(folder.file("out.pdf")), 3);
    EXPECT_NE(command_output("pdfinfo '" + folder.file("out.pdf") + "'").find("(A4)"),
              std::string::npos);
}

// A document's lpszOutput replaces the file given at creation for that document, and out.pdf stays
// unwritten.
TEST_F(pdf_device_context, a_document_may_name_its_own_output_file) {
    const std::string other = folder.file("other.pdf");
    const DOCINFOA info = document(other.c_str());
    ASSERT_GT(StartDocA(dc, &info), 0);
    StartPage(dc);
    EndPage(dc);
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(pdf_page_count(other), 1);
    EXPECT_EQ(pdf_page_count(folder.file("out.pdf")), -1);
}

TEST_F(pdf_device_context, an_aborted_document_writes_nothing) {
    const DOCINFOA info = document();
    ASSERT_GT(StartDocA(dc, &info), 0);
    StartPage(dc);
    EndPage(dc);
    EXPECT_GT(AbortDoc(dc), 0);
    // AbortDoc closes the document, so the following EndDoc has nothing to end and fails, and no
    // file appears.
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(pdf_page_count(folder.file("out.pdf")), -1);
}

// A deleted device context becomes stale, and a pointer to an int is not a handle. Both get 0 or
// false instead of being used. Creation refuses a null path, a zero width or a zero resolution.
TEST(printer_handles, foreign_and_stale_handles_are_refused) {
    scratch_folder folder;
    HDC dc = pal_create_pdf_dc(folder.file("x.pdf").c_str(), 100, 100, 72);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
    int not_a_handle = 0;
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(&not_a_handle), LOGPIXELSX), 0);
    EXPECT_FALSE(ClosePrinter(&not_a_handle));
    EXPECT_EQ(pal_create_pdf_dc(nullptr, 100, 100, 72), nullptr);
    EXPECT_EQ(pal_create_pdf_dc("x.pdf", 0, 100, 72), nullptr);
    EXPECT_EQ(pal_create_pdf_dc("x.pdf", 100, 100, 0), nullptr);
}

TEST(profile, other_entries_answer_their_default_truncated_to_the_buffer) {
    char buffer[8] = "unset";
    // "default-value" cut to an 8-byte buffer leaves 7 characters, "default", plus its terminator,
    // and 7 is returned. A null default yields an empty string and 0.
    EXPECT_EQ(GetProfileStringA("intl", "sLanguage", "default-value", buffer, sizeof(buffer)), 7u);
    EXPECT_STREQ(buffer, "default");
    EXPECT_EQ(GetProfileStringA("windows", "devices", nullptr, buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
