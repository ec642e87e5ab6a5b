/*
 * Carries NUL-separated messages over one socket. Send writes each whole message under a mutex, so
 * senders never interleave. The reader thread splits incoming bytes at NULs, and Close ends it by
 * shutting the socket down.
 */
#include "port/cef/src/devtools_pipe.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cef_port {

DevToolsPipe::DevToolsPipe(pal::unique_fd fd, std::function<void(std::string)> on_message,
                           std::function<void()> on_closed)
    : fd_(std::move(fd)), on_message_(std::move(on_message)), on_closed_(std::move(on_closed)) {}

DevToolsPipe::~DevToolsPipe() { Close(); }

void DevToolsPipe::Start() {
    reader_ = std::thread([this] { ReadLoop(); });
}

bool DevToolsPipe::Send(const std::string& message) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (!fd_.valid()) return false;
    // The terminating NUL travels with the text so that one message is one write sequence.
    const char* data = message.c_str();
    size_t left = message.size() + 1;
    while (left > 0) {
        // MSG_NOSIGNAL makes a write to a gone peer return an error instead of raising SIGPIPE. A
        // short write advances data and sends the rest.
        ssize_t n = ::send(fd_.get(), data, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void DevToolsPipe::Close() {
    // shutdown wakes the reader's blocked read with end of file while the descriptor stays open
    // for it until the join.
    if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
}

void DevToolsPipe::ReadLoop() {
    std::string pending;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t start = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\0') continue;
            pending.append(buffer + start, static_cast<size_t>(i) - start);
            on_message_(std::move(pending));
            // A moved-from string has no guaranteed contents, so it is cleared before the next
            // message collects in it.
            pending.clear();
            start = static_cast<size_t>(i) + 1;
        }
        // Bytes after the last NUL wait in pending for the next read. Bytes still pending when the
        // loop ends are never delivered.
        pending.append(buffer + start, static_cast<size_t>(n) - start);
    }
    on_closed_();
}

}  // namespace cef_port
