/*
 * Starts the layout program as a child process and talks to it over a Unix socket. start finds the
 * program beside the loaded library and gives the child one socket end on descriptor 3, /dev/null
 * on input and output, and default signals; the parent keeps the other end. exchange sends a
 * request, serves the child's questions through ask until an answer arrives, all before one
 * deadline. Any failure marks the process broken and ends it: end closes the socket, kills and
 * reaps the child, and does nothing a second time.
 */
#include "port/htmlayout/src/layout_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "port/htmlayout/src/layout_limits.h"

extern char** environ;

namespace htmlayout {
namespace {

// The descriptor the layout process finds its end of the socket on.
constexpr int channel_fd = 3;

// The layout program lies beside this library, wherever the library was loaded from.
std::string program_path() {
    Dl_info info{};
    // dladdr on a function of this library names the shared object it was loaded from; without
    // that path or a slash in it there is no program to start.
    if (!dladdr(reinterpret_cast<void*>(&program_path), &info) || !info.dli_fname) return {};
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    if (slash == std::string::npos) return {};
    return library.substr(0, slash + 1) + "htmlayout_layout";
}

struct spawn_setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    spawn_setup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~spawn_setup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

std::unique_ptr<layout_process> layout_process::start(size_t markup_bytes) {
    const std::string path = program_path();
    if (path.empty()) return nullptr;
    int ends[2];
    // SOCK_CLOEXEC keeps both ends from other spawned programs; the child gets its end only
    // through the dup2 action, whose copy has close-on-exec cleared.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    int child_end = ends[1];
    if (child_end == channel_fd) {
        // dup2 onto itself would leave close-on-exec set.
        child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, channel_fd + 1);
        ::close(ends[1]);
        if (child_end < 0) {
            ::close(ends[0]);
            return nullptr;
        }
    }
    spawn_setup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, child_end, channel_fd);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    // Whatever this thread blocks or handles, the process starts with every signal as usual.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
    ::close(child_end);
    if (error != 0) {
        ::close(ends[0]);
        return nullptr;
    }
    return std::make_unique<layout_process>(pid, ends[0], answer_wait_seconds(markup_bytes));
}

layout_process::~layout_process() { end(); }

void layout_process::end() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    // It holds nothing worth a graceful end.
    ::kill(pid_, SIGKILL);
    // Retried when a signal interrupts the wait, so the child is always reaped.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool layout_process::exchange(const message& request, const question_handler& ask,
                              const answer_reader& read) {
    if (broken_ || fd_ < 0) return false;
    // One deadline covers the whole exchange, including every question the child asks before it
    // answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wall_seconds_);
    bool answered = false;
    if (send_message(fd_, request)) {
        while (true) {
            message_kind kind;
            uint64_t length = 0;
            if (!receive_header(fd_, kind, length, deadline)) break;
            wire_reader incoming(fd_, length, deadline);
            // Kinds numbered from loaded upward are answers; lower kinds are questions the child
            // asks in the middle of a request.
            if (static_cast<uint32_t>(kind) >= static_cast<uint32_t>(message_kind::loaded)) {
                // An answer counts only if read accepts it and consumes exactly its payload.
                answered = read && read(kind, incoming) && incoming.finished();
                break;
            }
            message reply;
            if (!ask || !ask(kind, incoming, reply) || !incoming.finished() ||
                !send_message(fd_, reply)) {
                break;
            }
        }
    }
    if (!answered) {
        // Once broken, every later exchange returns false at once.
        broken_ = true;
        end();
    }
    return answered;
}

}  // namespace htmlayout
