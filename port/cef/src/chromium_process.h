// Debian's Chromium as the engine's browser process: found, started with the DevTools pipe on
// fds 3 and 4, and ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace cef_port {

// $CHROME_PATH when set; else Chromium's binary itself (Debian's /usr/bin/chromium is a shell
// wrapper that would sit between us and the browser's exit); else "chromium" on PATH. Empty
// when none exists.
std::string FindChromium();

class ChromiumProcess {
public:
    ChromiumProcess() = default;
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    // Starts program with args (switches only, the program's name is added). The child gets
    // one end of a socket pair as fd 3 and fd 4, /dev/null as stdin and stdout, stderr kept
    // only when keep_stderr, no other descriptor of ours, and SIGKILL when the thread that
    // started it ends. Returns our end of the socket, or an invalid fd when it cannot start.
    pal::unique_fd Start(const std::string& program, const std::vector<std::string>& args,
                         bool keep_stderr);
    pid_t pid() const { return pid_; }
    // True once the process has ended (it is then reaped).
    bool WaitFor(std::chrono::milliseconds timeout);
    void Kill();

private:
    pid_t pid_ = -1;
    bool ended_ = true;
};

}  // namespace cef_port
