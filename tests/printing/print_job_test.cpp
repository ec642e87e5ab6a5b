// Whole print jobs on a private CUPS server: what arrives at the printer, what the user is told.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "engine/api/html_canvas.h"
#include "engine/api/print_job.h"
#include "tests/printing/pdf_tools.h"
#include "tests/printing/private_cupsd.h"

// The main window: the owner of the "no default printer" box, null here as before the window.
HWND hwnd_sdk = nullptr;

namespace {

// UTF-8 forms of what the job writes (the engine's GBK texts after the PAL's conversion).
const std::string document_name = "Ostrel\xe6\x89\x93\xe5\x8d\xb0\xe4\xbb\xbb\xe5\x8a\xa1";
const std::string box_no_printer =
    "\xe6\x8f\x90\xe7\xa4\xba: "  // 提示:
    "\xe6\x9c\xaa\xe5\x8f\x91\xe7\x8e\xb0\xe9\xbb\x98\xe8\xae\xa4\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c"
    "\xba\xef\xbc\x8c\xe8\xaf\xb7\xe8\xae\xbe\xe7\xbd\xae\xe5\x90\x8e\xe5\x86\x8d\xe8\xbf\x9b\xe8"
    "\xa1\x8c\xe6\x89\x93\xe5\x8d\xb0\n";
const std::string box_not_loaded =
    "\xe6\x8f\x90\xe7\xa4\xba: "
    "\xe6\x89\x93\xe5\x8d\xb0\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x8c\xe6\x97\xa0\xe6\xb3\x95\xe8\xa7"
    "\xa3\xe6\x9e\x90\n";
const std::string box_not_printed =
    "\xe6\x8f\x90\xe7\xa4\xba: "  // 提示: 打印失败，打印机不可用
    "\xe6\x89\x93\xe5\x8d\xb0\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x8c\xe6\x89\x93\xe5\x8d"
    "\xb0\xe6\x9c\xba\xe4\xb8\x8d\xe5\x8f\xaf\xe7\x94\xa8\n";
std::string trace_page(int n, int of) {
    return "\xe6\xad\xa3\xe5\x9c\xa8\xe6\x89\x93\xe5\x8d\xb0:" + std::to_string(n) +
           " \xe5\x85\xb1:" + std::to_string(of) + "\r\n";
}
const std::string trace_done = "\xe6\x89\x93\xe5\x8d\xb0\xe5\xae\x8c\xe6\x88\x90\r\n";

// One private CUPS server serves the whole suite: it is started once before the first test and
// destroyed after the last. Each test records how many jobs the server already holds, so it sees
// only the jobs it caused itself.
class print_job_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cupsd = std::make_unique<private_cupsd>();
        // The server is pointed at this process with the suite's scratch folder as its home, so
        // every printer call made by the tests reaches it.
        cupsd->serve_this_process(home.path().string());
    }
    static void TearDownTestSuite() { cupsd.reset(); }

    void SetUp() override {
        // A failure the server recorded stops every later test before it prints. The job count is
        // taken only after that check.
        ASSERT_EQ(cupsd->failure(), "");
        jobs_before = cupsd->jobs().size();
    }

    // Runs one print job per markup, all at the same time, each on a thread of its own as the
    // task pool would; what they wrote to standard error.
    static std::string print_together(const std::vector<std::string>& markups) {
        ::testing::internal::CaptureStderr();
        std::vector<std::thread> workers;
        // Each thread gets its own copy of the markup, so a thread never refers to the caller's
        // vector.
        for (const std::string& markup : markups) workers.emplace_back(&print_job, markup);
        for (std::thread& worker : workers) worker.join();
        return ::testing::internal::GetCapturedStderr();
    }

    // Returns only the jobs added after SetUp. For example, with 5 jobs before and 7 now, it
    // returns the last 2. The std::min yields an empty list instead of running past the end if the
    // server's list got shorter.
    std::vector<printed_job> new_jobs() const {
        std::vector<printed_job> all = cupsd->jobs();
        return std::vector<printed_job>(all.begin() + std::min(jobs_before, all.size()), all.end());
    }

    static std::unique_ptr<private_cupsd> cupsd;
    static scratch_folder home;
    // The per-test snapshot of the server's job count, set in SetUp.
    size_t jobs_before = 0;
};

std::unique_ptr<private_cupsd> print_job_test::cupsd;
scratch_folder print_job_test::home;

// Extracts the text of a single page by giving the same number to -f and -l and writing to stdout
// ("-"). The path is single-quoted for the shell, and pdftotext's own errors are discarded.
std::string page_text(const std::string& pdf, int page) {
    return command_output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                          " '" + pdf + "' - 2>/dev/null");
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The height of a sheet of the default printer in CSS pixels, as the job lays it out.
int sheet_height_css() {
    CPrinterDC dc;
    const int width = dc.GetDeviceCaps(PHYSICALWIDTH);
    const int height = dc.GetDeviceCaps(PHYSICALHEIGHT);
    if (width <= 0) return 0;
    return static_cast<int>(static_cast<long long>(height) *
                            scaled_page_width(width, dc.GetDeviceCaps(LOGPIXELSX)) / width);
}

// With a zero body margin, each block fills exactly one sheet, so "alpha" and "bravo" take pages 1
// and 2 and "charlie" starts page 3.
TEST_F(print_job_test, three_pages_arrive_as_one_job_of_three_pages) {
    // Two blocks of exactly one sheet each, then a line: three sheets.
    const std::string block = "<div style='height:" + std::to_string(sheet_height_css()) + "px'>";
    const std::string markup = "<html><head><title>Invoice</title></head><body style='margin:0'>" +
                               block + "alpha</div>" + block + "bravo</div><div>charlie</div>" +
                               "</body></html>";
    const std::string output = print_together({markup});
    const std::vector<printed_job> jobs = new_jobs();
    ASSERT_EQ(jobs.size(), 1u) << output;
    EXPECT_EQ(jobs[0].title, document_name);
    EXPECT_EQ(pdf_page_count(jobs[0].document), 3);
    EXPECT_TRUE(contains(page_text(jobs[0].document, 1), "alpha"));
    EXPECT_TRUE(contains(page_text(jobs[0].document, 2), "bravo"));
    EXPECT_TRUE(contains(page_text(jobs[0].document, 3), "charlie"));
    const std::string expected_trace =
        trace_page(1, 3) + trace_page(2, 3) + trace_page(3, 3) + trace_done;
    // The job also traces the document's own title, separately from the fixed document_name it
    // gives CUPS.
    EXPECT_TRUE(contains(output, "title: Invoice\n")) << output;
    EXPECT_TRUE(contains(output, expected_trace)) << output;
}

// An empty body still yields one sheet. Its text may contain only spaces, newlines or form feeds,
// and the trace reports page 1 out of a total of 0.
TEST_F(print_job_test, a_document_of_no_pages_gives_one_empty_sheet) {
    const std::string output = print_together({"<body style='margin:0'></body>"});
    const std::vector<printed_job> jobs = new_jobs();
    ASSERT_EQ(jobs.size(), 1u) << output;
    EXPECT_EQ(pdf_page_count(jobs[0].document), 1);
    EXPECT_EQ(pdf_text(jobs[0].document).find_first_not_of(" \n\f"), std::string::npos);
    EXPECT_TRUE(contains(output, trace_page(1, 0) + trace_done)) << output;
}

TEST_F(print_job_test, two_prints_at_once_give_two_documents) {
    const std::string output = print_together({"<p>first document</p>", "<p>second document</p>"});
    const std::vector<printed_job> jobs = new_jobs();
    ASSERT_EQ(jobs.size(), 2u) << output;
    std::string texts;
    for (const printed_job& job : jobs) {
        EXPECT_EQ(job.title, document_name);
        EXPECT_EQ(pdf_page_count(job.document), 1);
        const std::string text = pdf_text(job.document);
        // Each document holds its own markup and nothing of the other's.
        EXPECT_NE(contains(text, "first document"), contains(text, "second document")) << text;
        texts += text;
    }
    EXPECT_TRUE(contains(texts, "first document"));
    EXPECT_TRUE(contains(texts, "second document"));
}

TEST_F(print_job_test, markup_that_cannot_be_laid_out_is_reported_and_not_printed) {
    // Empty markup and whitespace-only markup are each run as their own job.
    for (const std::string markup : {"", "  \r\n\t "}) {
        const std::string output = print_together({markup});
        EXPECT_TRUE(contains(output, box_not_loaded)) << output;
        EXPECT_FALSE(contains(output, trace_done)) << output;
    }
    // Checked after the loop, so neither attempt may have reached the printer.
    EXPECT_TRUE(new_jobs().empty());
}

TEST_F(print_job_test, markup_nested_past_the_limits_is_refused_while_other_jobs_print) {
    // Builds unclosed divs to the given depth; the tests use 20000 and 100000 levels.
    auto nested = [](int depth) {
        std::string markup;
        for (int i = 0; i < depth; ++i) markup += "<div>";
        return markup + "deep";
    };
    const std::string output =
        print_together({nested(20000), nested(100000), "<p>printed alongside</p>"});
    size_t refusals = 0;
    // Counts every occurrence by restarting the search one byte past the last match. The test
    // expects exactly one refusal per over-deep document.
    for (size_t at = output.find(box_not_loaded); at != std::string::npos;
         at = output.find(box_not_loaded, at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 2u) << output;
    const std::vector<printed_job> jobs = new_jobs();
    ASSERT_EQ(jobs.size(), 1u) << output;
    EXPECT_TRUE(contains(pdf_text(jobs[0].document), "printed alongside"));
    // The printed job must hold nothing of either refused document.
    EXPECT_FALSE(contains(pdf_text(jobs[0].document), "deep"));
}

TEST_F(print_job_test,
       a_document_longer_than_the_page_limit_is_refused_before_the_printer_sees_it) {
    // 39 bytes that would measure some 178,000 sheets.
    const std::string output =
        print_together({"<div style=\"height:200000000px\"></div>", "<p>printed alongside</p>"});
    EXPECT_TRUE(contains(output, box_not_loaded)) << output;
    // Not a sheet of it: the one job is the other document's.
    const std::vector<printed_job> jobs = new_jobs();
    ASSERT_EQ(jobs.size(), 1u) << output;
    EXPECT_EQ(pdf_page_count(jobs[0].document), 1);
    EXPECT_TRUE(contains(pdf_text(jobs[0].document), "printed alongside"));
}

TEST_F(print_job_test, without_a_default_printer_the_user_is_told_and_nothing_prints) {
    // A CUPS server that is not there: no destinations, so no default printer.
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(free_loopback_port())).c_str(), 1);
    const std::string output = print_together({"<p>never printed</p>"});
    // The private server is restored as soon as the job returns, so the expectations below and
    // later tests talk to it again.
    setenv("CUPS_SERVER", cupsd->server().c_str(), 1);
    EXPECT_TRUE(contains(output, box_no_printer)) << output;
    // No page was traced, so the job stopped before laying out any output.
    EXPECT_FALSE(contains(output, trace_page(1, 1))) << output;
    EXPECT_TRUE(new_jobs().empty());
}

TEST_F(print_job_test, a_printer_that_refuses_the_document_is_reported_not_traced_as_done) {
    // The queue "test" is made to reject jobs and is made to accept them again right after the
    // job, before any expectation can fail.
    ASSERT_TRUE(cupsd->admin("cupsreject test"));
    const std::string output = print_together({"<p>refused</p>"});
    ASSERT_TRUE(cupsd->admin("cupsaccept test"));
    EXPECT_TRUE(contains(output, box_not_printed)) << output;
    EXPECT_FALSE(contains(output, trace_done)) << output;
    EXPECT_TRUE(new_jobs().empty());
}

TEST_F(print_job_test, the_default_printer_comes_from_cups) {
    char device[512] = {};
    // The returned length, 14, is the number of characters in "test,winspool,". The ",,," default
    // would show that no printer was found.
    EXPECT_EQ(GetProfileStringA("windows", "device", ",,,", device, sizeof(device)), 14u);
    EXPECT_STREQ(device, "test,winspool,");
    char unknown[] = "no-such-queue";
    HANDLE printer = nullptr;
    EXPECT_FALSE(OpenPrinterA(unknown, &printer, nullptr));
    EXPECT_EQ(printer, nullptr);
    char known[] = "test";
    ASSERT_TRUE(OpenPrinterA(known, &printer, nullptr));
    DWORD needed = 0;
    // The first call is made with no buffer: it fails and reports the size needed, which sizes the
    // buffer for the second call.
    EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterA(printer, 2, buffer.data(), needed, &needed));
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->pPrinterName, "test");
    EXPECT_TRUE(ClosePrinter(printer));
    // The handle is already closed, so closing it a second time must fail.
    EXPECT_FALSE(ClosePrinter(printer));
}

TEST_F(print_job_test, a_printer_that_tells_nothing_prints_a4_at_600_dpi) {
    // The raw test queue has no media or resolution of its own.
    CPrinterDC dc;
    ASSERT_TRUE(dc);
    // At 600 dpi, 4960 by 7015 device units come to about 8.27 by 11.69 inches, that is 210 by 297
    // mm, the A4 sheet.
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), 4960);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALHEIGHT), 7015);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 600);
    // The trace output is not checked here; only the page size of the document that arrives is.
    print_together({"<p>a4</p>"});
    const std::vector<printed_job> jobs = new_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // pdfinfo names the page size, so the document sent to CUPS must itself be A4.
    EXPECT_TRUE(contains(command_output("pdfinfo '" + jobs[0].document + "'"), "(A4)"));
}

}  // namespace
