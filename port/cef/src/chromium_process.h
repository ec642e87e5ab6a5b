// Debian's Chromium as the engine's browser process: found, started with the DevTools pipe on
// fds 3 and 4, and ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "port/pal/src/unique_fd.h"

namespace cef_port {

// $CHROME_PATH when set; else Chromium's binary itself (Debian's /usr/bin/chromium is a shell
// wrapper that would sit between us and the browser's exit); else "chromium" on PATH. Empty
// when none exists.
std::string FindChromium();

// Whether a running Chromium holds the profile in user_data_dir. Chromium allows one browser
// per profile: another start on it hands its command line to that browser and ends, or, headless,
// gives up.
bool ProfileInUse(const std::string& user_data_dir);

class ChromiumProcess {
public:
    ChromiumProcess() = default;
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    // Starts program with args (switches only, the program's name is added). The child gets
    // one end of a socket pair as fd 3 and fd 4, /dev/null as stdin and stdout, stderr kept
    // only when keep_stderr, and no other descriptor of ours. Returns our end of the socket
    // (close-on-exec, so no program we start holds it), or an invalid fd when it cannot start.
    //
    // Chromium ends when its pipe closes, which the kernel does for us however we end: that is
    // what ties it to the engine. The parent-death signal (SIGKILL when the starting thread
    // ends) is asked for too, but Linux drops it at exec wherever exec raises capabilities, as
    // for root in a container.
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
