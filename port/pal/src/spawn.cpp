#include "port/pal/src/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pal/process.h"
#include "pal/sync.h"
#include "port/pal/src/command_line.h"

extern char** environ;

namespace pal {
namespace {

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

DWORD win32_error(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// A folder that is missing is a path not found, whatever the call that met it.
DWORD folder_error(int error) {
    return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : win32_error(error);
}

bool is_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string current_folder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string executable_folder() {
    const std::string path = executable_path();
    return path.substr(0, path.rfind('/'));
}

// A name with a slash is a path, taken against the caller's current folder (never the new
// program's working folder, which only exists after the start). A bare name is looked for
// where Windows looks first, the caller's own folder and current folder, then on PATH.
std::string locate_program(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        if (name[0] == '/') return name;
        return current_folder() + "/" + name;
    }
    std::vector<std::string> folders = {executable_folder(), current_folder()};
    if (const char* path = std::getenv("PATH")) {
        std::string list(path);
        size_t start = 0;
        for (size_t end; (end = list.find(':', start)) != std::string::npos; start = end + 1)
            folders.push_back(list.substr(start, end - start));
        folders.push_back(list.substr(start));
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + name;
        if (is_file(candidate)) return candidate;
    }
    return std::string();
}

// What the children tell the caller through the status socket.
enum status_kind : int { kStarted = 1, kFolderFailed, kExecFailed, kForkFailed };
struct status_message {
    int kind;
    int value;  // the pid for kStarted, else errno
};

void send_status(int fd, int kind, int value) {
    status_message message = {kind, value};
    ssize_t ignored = ::send(fd, &message, sizeof message, MSG_NOSIGNAL);
    (void)ignored;
}

// The middle process's report of the started program: its pid, with a pidfd for it when one
// could be had. Async-signal-safe.
void send_started(int fd, pid_t pid, int pidfd) {
    status_message message = {kStarted, pid};
    struct iovec data = {&message, sizeof message};
    union {
        char buffer[CMSG_SPACE(sizeof(int))];
        struct cmsghdr align;
    } control = {};
    struct msghdr header = {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    if (pidfd >= 0) {
        header.msg_control = control.buffer;
        header.msg_controllen = sizeof control.buffer;
        struct cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &pidfd, sizeof(int));
    }
    ssize_t ignored = ::sendmsg(fd, &header, MSG_NOSIGNAL);
    (void)ignored;
}

void mark_descriptors_cloexec() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    long limit = ::sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The environment a started program gets: ours, without a command tail meant for us, and with
// its own when the request carries one. Its pid is only known in the started process, which
// writes it into pid_field before exec.
struct child_environment {
    std::string tail_entry;
    std::vector<char*> entries;
    char* pid_field = nullptr;
};

void prepare_environment(const spawn_request& request, child_environment& env) {
    const std::string name = std::string(command_tail_variable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name.c_str(), name.size()) != 0) env.entries.push_back(*entry);
    }
    if (request.pass_command_tail) {
        env.tail_entry =
            name + std::string(command_tail_pid_digits, '0') + ":" + request.command_tail;
        env.entries.push_back(&env.tail_entry[0]);
        env.pid_field = &env.tail_entry[name.size()];
    }
    env.entries.push_back(nullptr);
}

// Writes pid as command_tail_pid_digits decimal digits; async-signal-safe.
void write_pid(char* field, pid_t pid) {
    for (size_t i = command_tail_pid_digits; i > 0; --i) {
        field[i - 1] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    }
}

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_program(const char* path, char* const* argv, char* const* envp,
                                 char* pid_field, const char* folder, bool quiet, int status_fd) {
    if (pid_field != nullptr) write_pid(pid_field, ::getpid());
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGHUP, SIGTERM})
        ::sigaction(sig, &dfl, nullptr);
    if (quiet) {
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            if (null_fd > 2) ::close(null_fd);
        }
    }
    if (folder && ::chdir(folder) != 0) {
        send_status(status_fd, kFolderFailed, errno);
        ::_exit(127);
    }
    mark_descriptors_cloexec();
    ::execve(path, argv, envp);
    send_status(status_fd, kExecFailed, errno);
    ::_exit(127);
}

}  // namespace

namespace {

// The checks that can be made before any fork: the program's path, and the working folder.
DWORD prepare(const spawn_request& request, std::string& path) {
    if (request.argv.empty() || request.argv[0].empty()) return ERROR_FILE_NOT_FOUND;
    path = locate_program(request.argv[0]);
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    if (!request.working_folder.empty()) {
        struct stat st;
        if (::stat(request.working_folder.c_str(), &st) != 0) return folder_error(errno);
        if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    }
    return 0;
}

std::vector<char*> argv_of(const spawn_request& request) {
    std::vector<char*> argv;
    for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The channel on which the children report: a socket, not a pipe, as the started program's
// pidfd travels on it; message by message, and closed for the reader once every writer is gone.
DWORD open_status_channel(unique_fd& read_end, unique_fd& write_end) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return win32_error(errno);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return 0;
}

// Reads what the children report until the status socket closes: the grandchild's exec closes
// its end, so end of file without a failure means the program runs. The error, the pid in
// started_pid when one was reported, and its pidfd in started_pidfd when one came with it.
DWORD read_status(int fd, pid_t& started_pid, unique_fd* started_pidfd) {
    DWORD error = 0;
    while (true) {
        status_message message;
        struct iovec data = {&message, sizeof message};
        union {
            char buffer[CMSG_SPACE(sizeof(int))];
            struct cmsghdr align;
        } control = {};
        struct msghdr header = {};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control.buffer;
        header.msg_controllen = sizeof control.buffer;
        ssize_t n = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        // A descriptor that came along is ours to close, whatever the message.
        unique_fd passed;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr;
             c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS ||
                c->cmsg_len < CMSG_LEN(sizeof(int)))
                continue;
            int received;
            std::memcpy(&received, CMSG_DATA(c), sizeof(int));
            passed.reset(received);
        }
        if (n != static_cast<ssize_t>(sizeof message)) break;
        if (message.kind == kStarted) {
            started_pid = message.value;
            if (started_pidfd != nullptr) *started_pidfd = std::move(passed);
        } else if (message.kind == kFolderFailed) {
            error = folder_error(message.value);
        } else {
            error = win32_error(message.value);
        }
    }
    return error;
}

int wait_for_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

std::string executable_path() {
    std::string buffer(PAL_PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", &buffer[0], buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

spawn_result spawn_program(const spawn_request& request) {
    spawn_result result;
    std::string path;
    result.error = prepare(request, path);
    if (result.error != 0) return result;
    std::vector<char*> argv = argv_of(request);
    const char* folder = request.working_folder.empty() ? nullptr : request.working_folder.c_str();
    child_environment env;
    prepare_environment(request, env);

    unique_fd read_end, write_end;
    result.error = open_status_channel(read_end, write_end);
    if (result.error != 0) return result;

    // Two forks: the middle process ends at once, so the program is nobody's child here and
    // nobody has to reap it.
    pid_t middle = ::fork();
    if (middle < 0) {
        result.error = win32_error(errno);
        return result;
    }
    if (middle == 0) {
        // The program's pid is only pinned while it is the middle process's child: once the
        // middle has ended, init may reap the program and the pid go to another process. So
        // the middle takes the pidfd, which names the program for good. An ignored SIGCHLD
        // (inherited) would let its child be reaped at once; a handler of ours must not run.
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &dfl, nullptr);
        pid_t program = ::fork();
        if (program < 0) {
            send_status(write_end.get(), kForkFailed, errno);
            ::_exit(127);
        }
        if (program == 0)
            become_program(path.c_str(), argv.data(), env.entries.data(), env.pid_field, folder,
                           request.quiet, write_end.get());
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
        send_started(write_end.get(), program, pidfd);
        ::_exit(0);
    }
    write_end.reset();
    result.error = read_status(read_end.get(), result.pid, &result.pidfd);
    wait_for_child(middle);
    if (result.error == 0 && result.pid == 0) result.error = ERROR_NOT_ENOUGH_MEMORY;
    if (result.error != 0) {
        result.pid = 0;
        result.pidfd.reset();
    }
    return result;
}

int run_program(const spawn_request& request, DWORD& error, DWORD milliseconds) {
    std::string path;
    error = prepare(request, path);
    if (error != 0) return -1;
    std::vector<char*> argv = argv_of(request);
    const char* folder = request.working_folder.empty() ? nullptr : request.working_folder.c_str();
    unique_fd read_end, write_end;
    error = open_status_channel(read_end, write_end);
    if (error != 0) return -1;
    pid_t program = ::fork();
    if (program < 0) {
        error = win32_error(errno);
        return -1;
    }
    if (program == 0)
        become_program(path.c_str(), argv.data(), environ, nullptr, folder, request.quiet,
                       write_end.get());
    write_end.reset();
    pid_t unused = 0;
    error = read_status(read_end.get(), unused, nullptr);
    if (error == 0 && milliseconds != INFINITE) {
        // Our child until it is reaped below: its pid names it alone till then.
        unique_fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, program, 0)));
        if (!wait_for_exit(pidfd.get(), milliseconds)) {
            ::kill(program, SIGKILL);
            error = WAIT_TIMEOUT;
        }
    }
    int status = wait_for_child(program);
    if (error != 0) return -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool wait_for_exit(int pidfd, DWORD milliseconds) {
    if (pidfd < 0) return true;
    struct pollfd pfd = {pidfd, POLLIN, 0};
    while (true) {
        int timeout = milliseconds == INFINITE                     ? -1
                      : milliseconds > static_cast<DWORD>(INT_MAX) ? INT_MAX
                                                                   : static_cast<int>(milliseconds);
        int r = ::poll(&pfd, 1, timeout);
        if (r > 0) return true;
        if (r == 0 && milliseconds != INFINITE && milliseconds <= static_cast<DWORD>(INT_MAX))
            return false;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace pal
