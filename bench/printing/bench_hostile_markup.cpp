// What hostile markup costs a print job: each shape, at the size it was found at and ten times
// larger, is printed through the canvas as the print job does, in a child process of its own on
// a thread like a pool worker's, and the job's CPU time (its layout process's included) and
// peak resident memory above what the child held before the job are printed. Goal: every shape
// ends, printed or refused, within 5 s of CPU and 300 MiB above idle; the floor is a one-line
// document.
//   bench_hostile_markup [shape name...]   (default: every shape)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/api/html_canvas.h"
#include "pal/printer_surface.h"
#include "tests/printing/hostile_markup.h"

namespace {

using namespace hostile;

const int sheet_width = 4960;
const int sheet_height = 7015;
const int sheet_dpi = 600;

struct shape {
    const char* name;
    std::function<std::string(long k)> markup;  // k: 1 as found, 10 ten times larger
};

const shape shapes[] = {
    {"one_line", [](long) { return std::string("<p>one line</p>"); }},
    {"comment_then_bold", [](long k) { return comment_then_bold(270000 * k); }},
    {"raw_text_ended_by_longer_name",
     [](long k) { return raw_text_ended_by_longer_name(100 * k); }},
    {"quote_around_list", [](long k) { return quote_around_list(136000 * k); }},
    {"bold_around_block", [](long k) { return bold_around_block(145000 * k); }},
    {"formatting_reopened", [](long k) { return formatting_reopened(490, 8000 * k); }},
    {"wide_rows", [](long k) { return wide_rows(25 * k, 1000000); }},
    {"progressive_jpeg_scans",
     [](long k) {
         return image_page(
             data_uri(progressive_jpeg(7000, 7000, static_cast<int>(200 * k)), "image/jpeg"));
     }},
    {"huge_letter", [](long k) { return huge_letter(99999999 * k); }},
    {"tall_block", [](long k) { return tall_block(200000000 * k); }},
    // Found while measuring the others.
    {"selector_backtracking", [](long k) { return selector_backtracking(8 * k, 400); }},
    {"rowspan_staircase", [](long k) { return rowspan_staircase(2000 * k); }},
    {"blurred_svg",
     [](long k) { return image_page(data_uri(blurred_svg(4000, 4000, 20 * k), "image/svg+xml")); }},
};

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The job as print_job runs it, into a PDF nobody keeps: the pages printed, -1 when the document
// was refused.
int print_job_like(const std::string& markup) {
    html_canvas canvas;
    if (!canvas.load(reinterpret_cast<const BYTE*>(markup.data()),
                     static_cast<UINT>(markup.size()))) {
        return -1;
    }
    HDC dc = pal_create_pdf_dc("/dev/null", sheet_width, sheet_height, sheet_dpi);
    const RECT sheet = {0, 0, sheet_width, sheet_height};
    const int scaled_width = scaled_page_width(sheet_width, sheet_dpi);
    if (!canvas.measure(dc, sheet, scaled_width)) {
        DeleteDC(dc);
        return -1;
    }
    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = "hostile";
    StartDocA(dc, &info);
    int printed = 0;
    do {
        StartPage(dc);
        canvas.render_page(dc, sheet, scaled_width);
        EndPage(dc);
        ++printed;
    } while (canvas.next_page(1));
    EndDoc(dc);
    DeleteDC(dc);
    return printed;
}

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

void run(const shape& s, long k) {
    const std::string markup = s.markup(k);
    int report[2];
    if (pipe(report) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // What used to run away with the machine is stopped here too.
        const rlimit cpu{600, 600};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit memory{12L << 30, 12L << 30};
        setrlimit(RLIMIT_AS, &memory);
        long figures[3] = {resident_kib(), 0, 0};
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        figures[2] = static_cast<long>((seconds(before.ru_utime) + seconds(before.ru_stime)) * 1e6);
        std::thread job([&] { figures[1] = print_job_like(markup); });
        job.join();
        _exit(write(report[1], figures, sizeof figures) == sizeof figures ? 0 : 3);
    }
    close(report[1]);
    long figures[3] = {0, 0, 0};
    const bool reported = read(report[0], figures, sizeof figures) == sizeof figures;
    close(report[0]);
    int status = 0;
    rusage usage{};
    // The child's figures and those of the layout process it waited for.
    wait4(pid, &status, 0, &usage);
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime) - figures[2] / 1e6;
    const double above = (usage.ru_maxrss - figures[0]) / 1024.0;
    std::string outcome;
    if (WIFSIGNALED(status)) {
        outcome = std::string("killed by ") + strsignal(WTERMSIG(status));
    } else if (!reported) {
        outcome = "no report";
    } else if (figures[1] < 0) {
        outcome = "refused";
    } else {
        outcome = "printed " + std::to_string(figures[1]) + " pages";
    }
    const bool within = !WIFSIGNALED(status) && reported && cpu <= 5 && above <= 300;
    std::printf("%-30s x%-2ld %10.1f KB  cpu %7.2f s  peak %7.1f MiB above idle  %s%s\n", s.name, k,
                markup.size() / 1024.0, cpu, above, outcome.c_str(), within ? "" : "  OVER");
}

}  // namespace

int main(int argc, char** argv) {
    // The canvas traces every document's title; only the figures belong on the terminal.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("goal: every shape within 5 s of CPU and 300 MiB above idle\n");
    for (const shape& s : shapes) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], s.name) == 0;
        if (!wanted) continue;
        for (long k : {1L, 10L}) {
            run(s, k);
            if (std::strcmp(s.name, "one_line") == 0) break;
        }
    }
    return 0;
}
