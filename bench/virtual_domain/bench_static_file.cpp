// How close serving a static file through the virtual domain comes to the cheapest way of
// getting its bytes: one open and one read(2). Prints the median time of each and their ratio
// (read time over handler time; 1 would mean the handler costs nothing beyond the read).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/cef/client_handler.h"
#include "engine/settings.h"
#include "include/cef_request.h"
#include "include/cef_stream.h"

namespace fs = boost::filesystem;

namespace {

typedef std::chrono::steady_clock clock_type;

template <typename Work>
double median_microseconds(int rounds, Work work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = clock_type::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    // The engine traces every file it serves on standard error; thousands of lines would bury
    // the figures, and the trace still costs its write.
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    const fs::path work = fs::temp_directory_path() / fs::unique_path("bench-vd-%%%%-%%%%");
    fs::create_directories(work / "web");
    const fs::path file = work / "web" / "big.bin";
    const size_t size = 1 << 20;
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(file.string(), std::ios::binary).write(bytes.data(), bytes.size());
    }
    settings_map["work_dir"] = work.string();
    settings_map["web"] = "web";
    settings_map["domain"] = "http://quarnel.local/";

    CefRefPtr<ClientHandler> handler = new ClientHandler(nullptr);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("http://quarnel.local/local_static/big.bin");

    std::vector<char> buffer(size);
    size_t sink = 0;
    auto one_read = [&] {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        sink += static_cast<size_t>(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    };
    auto through_handler = [&] {
        CefRefPtr<CefResourceHandler> served =
            handler->GetResourceHandler(nullptr, nullptr, request);
        sink += served ? 1 : 0;
    };

    // The least any handler can do: the read, and the copy the body stream makes of its own.
    auto read_and_stream = [&] {
        one_read();
        CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForData(buffer.data(), size);
        sink += stream ? 1 : 0;
    };

    const int rounds = 400;
    for (int i = 0; i < 20; ++i) {  // warm the page cache and the allocator
        one_read();
        through_handler();
    }
    const double read_us = median_microseconds(rounds, one_read);
    const double handler_us = median_microseconds(rounds, through_handler);
    const double floor_us = median_microseconds(rounds, read_and_stream);

    boost::system::error_code ignored;
    fs::remove_all(work, ignored);
    if (sink == 0) return 1;

    std::printf("virtual domain, 1 MB static file\n");
    std::printf("  one read(2):          %8.1f us\n", read_us);
    std::printf("  read + stream copy:   %8.1f us  (the floor for any handler)\n", floor_us);
    std::printf("  GetResourceHandler:   %8.1f us\n", handler_us);
    std::printf("ratio: %.2f (read time / handler time; goal >= 0.5)\n", read_us / handler_us);
    std::printf("ratio to the floor: %.2f (floor time / handler time)\n", floor_us / handler_us);
    return 0;
}
