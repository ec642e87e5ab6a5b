// Printing HTML tables to PDF through the print canvas, as the print job does:
// - the time per page of a 2,000-row table (about 46 pages) and of a 20,000-row one (about 450
//   pages), and their ratio: goal <= 1.3, where 1.0 is a cost exactly linear in the length;
// - pages per second on a 50-page table against Chromium's own --print-to-pdf of the same markup
//   in the same run: goal >= 1.0, a light layout engine should outrun a browser;
// - the engine's resident memory after 20 prints of the 2,000-row table on a pool of 10 workers
//   like the engine's: goal <= 100 MiB; the floor is the resident memory before the first job.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "common/task_pool.h"
#include "engine/api/html_canvas.h"
#include "pal/printer_surface.h"

namespace {

// A4 at 600 dpi, the sheet a printer that tells nothing prints on.
const int sheet_width = 4960;
const int sheet_height = 7015;
const int sheet_dpi = 600;
const int wanted_pages = 50;

std::string table_markup(int rows) {
    std::string markup =
        "<html><head><title>Bench</title><style>"
        "table { border-collapse: collapse; width: 100%; }"
        "td, th { border: 1px solid #444; padding: 2px 6px; font-size: 13px; }"
        "</style></head><body><table><thead><tr><th>#</th><th>Item</th><th>Description</th>"
        "<th>Qty</th><th>Price</th></tr></thead><tbody>";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        markup += "<tr><td>" + n + "</td><td>Item " + n + "</td><td>Description of item " + n +
                  " \xe5\x95\x86\xe5\x93\x81</td><td>" + std::to_string(i % 17 + 1) + "</td><td>" +
                  std::to_string(i * 7 % 1000) + ".00</td></tr>";
    }
    return markup + "</tbody></table></body></html>";
}

// Where a job's time went: the load, the first page (which measures the document first), the
// other pages and the end of the document.
struct job_phases {
    double load = 0, first_page = 0, other_pages = 0, end = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints markup into a PDF file through the canvas, as the print job does; the page count.
int print_through_canvas(const std::string& markup, const std::string& pdf,
                         job_phases* phases = nullptr) {
    job_phases spent;
    auto mark = std::chrono::steady_clock::now();
    auto lap = [&mark](double& phase) {
        phase += seconds_since(mark);
        mark = std::chrono::steady_clock::now();
    };
    html_canvas canvas;
    if (!canvas.load(reinterpret_cast<const BYTE*>(markup.data()),
                     static_cast<UINT>(markup.size()))) {
        return -1;
    }
    lap(spent.load);
    HDC dc = pal_create_pdf_dc(pdf.c_str(), sheet_width, sheet_height, sheet_dpi);
    const RECT sheet = {0, 0, sheet_width, sheet_height};
    const int scaled_width = scaled_page_width(sheet_width, sheet_dpi);
    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = "bench";
    StartDocA(dc, &info);
    int printed = 0;
    do {
        StartPage(dc);
        canvas.render_page(dc, sheet, scaled_width);
        EndPage(dc);
        lap(printed == 0 ? spent.first_page : spent.other_pages);
        ++printed;
    } while (canvas.next_page(1));
    EndDoc(dc);
    DeleteDC(dc);
    lap(spent.end);
    if (phases) *phases = spent;
    return printed;
}

int measured_pages(const std::string& markup) {
    html_canvas canvas;
    canvas.load(reinterpret_cast<const BYTE*>(markup.data()), static_cast<UINT>(markup.size()));
    HDC dc = pal_create_pdf_dc("/dev/null", sheet_width, sheet_height, sheet_dpi);
    canvas.render_page(dc, RECT{0, 0, sheet_width, sheet_height},
                       scaled_page_width(sheet_width, sheet_dpi));
    DeleteDC(dc);
    return canvas.page_count();
}

// The smallest table that fills wanted_pages sheets: a first guess from a short table, then a
// search around it.
int rows_for_pages() {
    const int probe = 400;
    const int guess = probe * wanted_pages / std::max(1, measured_pages(table_markup(probe)));
    int low = guess * 9 / 10, high = guess * 11 / 10 + 10;
    while (measured_pages(table_markup(high)) < wanted_pages) high *= 2;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (measured_pages(table_markup(mid)) >= wanted_pages) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

int pdf_pages(const std::string& pdf) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r"), &pclose);
    char line[512];
    while (pipe && fgets(line, sizeof(line), pipe.get())) {
        if (std::string(line).rfind("Pages:", 0) == 0) return std::atoi(line + 6);
    }
    return -1;
}

// Runs the job in a child process so that its peak resident memory is its own; kibibytes.
long job_peak_kib(const std::string& markup, const std::string& pdf) {
    pid_t pid = fork();
    if (pid == 0) _exit(print_through_canvas(markup, pdf) > 0 ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    return usage.ru_maxrss;
}

// Resident memory of this process now, in mebibytes.
double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

struct per_page {
    int pages;
    double seconds;
    job_phases phases;
    double per_page_ms() const { return pages > 0 ? seconds * 1000 / pages : 0; }
};

// The whole job, load to the last page, best of runs.
per_page time_per_page(const std::string& markup, const std::string& pdf, int runs) {
    per_page best{0, 0, {}};
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        job_phases phases;
        const int pages = print_through_canvas(markup, pdf, &phases);
        const double seconds = seconds_since(start);
        if (i == 0 || seconds < best.seconds) best = per_page{pages, seconds, phases};
    }
    return best;
}

void print_per_page(const char* name, const per_page& job) {
    std::printf(
        "%s: pages=%d seconds=%.3f per page=%.2f ms (load %.3f s, measure and first page %.3f "
        "s, other pages %.2f ms each, end of document %.3f s)\n",
        name, job.pages, job.seconds, job.per_page_ms(), job.phases.load, job.phases.first_page,
        job.pages > 1 ? job.phases.other_pages * 1000 / (job.pages - 1) : 0, job.phases.end);
}

// Prints markup count times on a pool of workers like the engine's, all queued at once, and
// waits for the last.
void print_on_pool(const std::string& markup, const std::string& folder, int count) {
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    {
        task_pool_type pool(10);
        for (int i = 0; i < count; ++i) {
            pool.add_task([&, i] {
                print_through_canvas(markup, folder + "/pool" + std::to_string(i) + ".pdf");
                std::lock_guard<std::mutex> lock(mutex);
                ++finished;
                done.notify_all();
            });
        }
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return finished == count; });
    }
}

std::string chromium_path() {
    const char* configured = std::getenv("CHROME_PATH");
    if (configured && *configured) return configured;
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace

int main() {
    // The canvas traces every document's title; only the figures belong on the terminal.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    char folder_template[] = "/tmp/quarnel-bench-print-XXXXXX";
    const std::string folder = mkdtemp(folder_template) ? folder_template : "/tmp";
    const double rss_before = resident_mib();

    // Time per page, short table against long table.
    const per_page short_table = time_per_page(table_markup(2000), folder + "/short.pdf", 3);
    const per_page long_table = time_per_page(table_markup(20000), folder + "/long.pdf", 2);
    print_per_page("2,000 rows", short_table);
    print_per_page("20,000 rows", long_table);
    std::printf("peak memory of the 20,000-row job: %.1f MiB\n",
                job_peak_kib(table_markup(20000), folder + "/long.pdf") / 1024.0);
    std::printf(
        "ratio: per-page time 20,000 rows / 2,000 rows = %.2f (goal <= 1.3; 1.0 is linear)\n",
        long_table.per_page_ms() / short_table.per_page_ms());

    // Memory after many jobs on the engine's pool.
    const int prints = 20;
    print_on_pool(table_markup(2000), folder, prints);
    std::printf(
        "resident memory: %.1f MiB before any job, %.1f MiB after %d prints of %d pages "
        "on 10 workers (goal <= 100 MiB)\n",
        rss_before, resident_mib(), prints, short_table.pages);

    const int rows = rows_for_pages();
    const std::string markup = table_markup(rows);
    const std::string html = folder + "/table.html";
    std::ofstream(html) << markup;

    const int runs = 3;
    const std::string ours = folder + "/canvas.pdf";
    int our_pages = 0;
    const auto our_start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) our_pages = print_through_canvas(markup, ours);
    const double our_seconds = seconds_since(our_start) / runs;
    const double our_rate = our_pages / our_seconds;
    std::printf("canvas: rows=%d pages=%d (pdf %d) seconds=%.3f pages/s=%.1f\n", rows, our_pages,
                pdf_pages(ours), our_seconds, our_rate);
    std::printf("peak memory of the job: %.1f MiB\n", job_peak_kib(markup, ours) / 1024.0);

    const std::string chromium = chromium_path();
    if (chromium.empty()) {
        std::printf("chromium not found: no ratio\n");
        return 0;
    }
    const std::string theirs = folder + "/chromium.pdf";
    const std::string command =
        "'" + chromium +
        "' --headless=new --no-sandbox --disable-gpu --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--no-pdf-header-footer --user-data-dir='" +
        folder + "/profile' --print-to-pdf='" + theirs + "' 'file://" + html + "' >/dev/null 2>&1";
    double their_seconds = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::printf("chromium failed: no ratio\n");
            return 0;
        }
        their_seconds += seconds_since(start);
    }
    their_seconds /= runs;
    const int their_pages = pdf_pages(theirs);
    const double their_rate = their_pages / their_seconds;
    std::printf("chromium --print-to-pdf: pages=%d seconds=%.3f pages/s=%.1f\n", their_pages,
                their_seconds, their_rate);
    // Chromium lays the same markup out on its own paper with margins, so its page count
    // differs: both the page rate and the time for the whole document are compared.
    std::printf("ratio: canvas pages/s / chromium pages/s = %.2f (goal >= 1.0)\n",
                our_rate / their_rate);
    std::printf("ratio: chromium seconds / canvas seconds for the document = %.2f\n",
                their_seconds / our_seconds);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
