// Termination signals turned into WM_QUIT for one thread's message loop.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "pal/message_queue.h"

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<DWORD> g_thread{0};

void on_signal(int signo) {
    // Only async-signal-safe calls here: the watcher thread does the posting. Further signals
    // take their default action and end the process.
    const int saved = errno;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGINT, &dfl, nullptr);
    sigaction(SIGTERM, &dfl, nullptr);
    sigaction(SIGHUP, &dfl, nullptr);
    const unsigned char byte = static_cast<unsigned char>(signo);
    ssize_t written = write(g_pipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

void watch() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = read(g_pipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    PostThreadMessageA(g_thread.load(), WM_QUIT, 0, 0);
}

}  // namespace

void pal_quit_on_signals(DWORD thread_id) {
    g_thread.store(thread_id);
    if (g_pipe[0] >= 0) return;  // armed already: only the thread changes
    if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
    std::thread(watch).detach();

    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}
