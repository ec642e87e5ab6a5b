/*
 * Holds whole-file helpers for the tests: write_file makes the folders and replaces the file,
 * read_file reads everything in binary mode, and wait_for_file polls for a file that another
 * process writes.
 */
#include "tests/support/test_files.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, so this single check covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool wait_for_file(const fs::path& path, int timeout_ms) {
    // Checks every 20 ms: the default 10000 gives up to 500 checks. A timeout of zero or less
    // skips the loop and leaves only the final check.
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(path);
}
