// The transport to Chromium: one socket carrying JSON messages separated by NUL bytes, in both
// directions. Chromium reads its end as fd 3 and writes it as fd 4 (--remote-debugging-pipe);
// a socket rather than two pipes lets a write to a dead peer fail with EPIPE instead of a signal.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "port/pal/src/unique_fd.h"

namespace cef_port {

class DevToolsPipe {
public:
    // on_message runs on the reader thread for every message, in arrival order; on_closed runs
    // there once, after the last message, when the peer closed its end or the read failed.
    DevToolsPipe(pal::unique_fd fd, std::function<void(std::string)> on_message,
                 std::function<void()> on_closed);
    ~DevToolsPipe();
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    void Start();
    // Safe from any thread; false once the peer is gone. A message must not contain a NUL.
    bool Send(const std::string& message);
    // Stops reading and joins the reader; on_closed has run when this returns.
    void Close();

private:
    void ReadLoop();

    pal::unique_fd fd_;
    std::function<void(std::string)> on_message_;
    std::function<void()> on_closed_;
    std::mutex write_mutex_;
    std::thread reader_;
};

}  // namespace cef_port
