/*
 * Runs the tests' HTTP fixture as a python3 child process, learns its port from the first line the
 * child prints, and kills and reaps the child when the object is destroyed. The free helpers
 * support the checks: body_pattern gives the bytes every server body is cut from,
 * file_holds_pattern compares a saved file with them block by block, list_folder shows what a
 * download left behind, and peak_rss_kib reads the process's memory high-water mark.
 */
#include "tests/downloads/http_server.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

http_server::http_server() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The child's standard output becomes the pipe's write end, so the port it prints reaches
        // the parent below.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execlp("python3", "python3", HTTP_FIXTURE_SCRIPT, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent drops its write end so that the read loop sees end of file, instead of blocking,
    // if the child dies before printing a port.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the HTTP fixture did not start");
}

http_server::~http_server() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string http_server::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string body_pattern(size_t offset, size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Each byte depends only on its absolute position, so any block can be checked alone:
        // position 36 gives (36*7+3)%256 = 255, position 37 gives 6.
        out[i] = static_cast<char>(((offset + i) * 7 + 3) % 256);
    }
    return out;
}

bool file_holds_pattern(const std::string& path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> block(1 << 20);
    size_t offset = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        // A file longer than size fails here, before the extra bytes are compared; a shorter one
        // fails at the final offset check.
        if (offset + got > size) return false;
        if (body_pattern(offset, got) != std::string(block.data(), got)) return false;
        offset += got;
    }
    return offset == size;
}

std::string list_folder(const std::string& folder) {
    std::set<std::string> names;
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
