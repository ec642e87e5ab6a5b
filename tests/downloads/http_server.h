// The tests' HTTP server (http_fixture.py), started on 127.0.0.1 for the life of the object.
#pragma once

#include "tests/support/scratch_folder.h"

#include <sys/types.h>

#include <string>

class http_server {
public:
    http_server();
    ~http_server();
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    // http://127.0.0.1:<port> followed by path (which starts with '/').
    std::string url(const std::string& path) const;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Bytes offset..offset+size of the pattern every body of the server is cut from.
std::string body_pattern(size_t offset, size_t size);

// True when the file holds exactly the first size bytes of the pattern; reads in blocks.
bool file_holds_pattern(const std::string& path, size_t size);

// The names in a folder, sorted.
std::string list_folder(const std::string& folder);

// The process's peak resident set so far, in KiB.
long peak_rss_kib();
