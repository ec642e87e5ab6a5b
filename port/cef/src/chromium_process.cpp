#include "port/cef/src/chromium_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace cef_port {
namespace {

bool IsExecutable(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

// Every descriptor from first up closes; close_range when the kernel has it, else one by one.
void CloseFrom(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    long max = sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < max; ++fd) close(fd);
}

}  // namespace

std::string FindChromium() {
    const char* configured = std::getenv("CHROME_PATH");
    if (configured && *configured) return IsExecutable(configured) ? configured : std::string();
    if (IsExecutable("/usr/lib/chromium/chromium")) return "/usr/lib/chromium/chromium";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/chromium";
            if (IsExecutable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

bool ProfileInUse(const std::string& user_data_dir) {
    // The browser on a profile marks it with a link from "SingletonLock" to "<host>-<pid>": it
    // holds the profile for as long as that process lives on this host.
    char target[512];
    const ssize_t n =
        readlink((user_data_dir + "/SingletonLock").c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string lock(target, static_cast<size_t>(n));
    const size_t dash = lock.rfind('-');
    char host[256] = "";
    if (dash == std::string::npos || gethostname(host, sizeof host - 1) != 0 ||
        lock.compare(0, dash, host) != 0)
        return false;
    char* end = nullptr;
    const long pid = std::strtol(lock.c_str() + dash + 1, &end, 10);
    if (pid <= 0 || *end != '\0') return false;
    // Running, not ended and waiting to be reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z';
}

ChromiumProcess::~ChromiumProcess() {
    if (!ended_) {
        Kill();
        WaitFor(std::chrono::seconds(5));
    }
}

pal::unique_fd ChromiumProcess::Start(const std::string& program,
                                      const std::vector<std::string>& args, bool keep_stderr) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return pal::unique_fd();
    pal::unique_fd ours(pair[0]);
    pal::unique_fd theirs(pair[1]);

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) return pal::unique_fd();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // Lift the socket above 4 first so that placing it on 3 and 4 cannot overwrite it.
        int sock = fcntl(theirs.get(), F_DUPFD, 10);
        int null_fd = open("/dev/null", O_RDWR);
        if (sock < 0 || null_fd < 0) _exit(127);
        if (null_fd < 10) {
            int lifted = fcntl(null_fd, F_DUPFD, 10);
            if (lifted < 0) _exit(127);
            null_fd = lifted;
        }
        if (dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0) _exit(127);
        if (!keep_stderr && dup2(null_fd, 2) < 0) _exit(127);
        if (dup2(sock, 3) < 0 || dup2(sock, 4) < 0) _exit(127);
        CloseFrom(5);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = pid;
    ended_ = false;
    return ours;
}

bool ChromiumProcess::WaitFor(std::chrono::milliseconds timeout) {
    if (ended_) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        // ECHILD: someone else reaped it (a process-wide reaper); it is gone all the same.
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            ended_ = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChromiumProcess::Kill() {
    if (!ended_ && pid_ > 0) kill(pid_, SIGKILL);
}

}  // namespace cef_port
