/*
 * Implements the process-related Windows calls on Linux: the module path, process creation and
 * shell starts through the spawn helpers, opening and killing processes through pidfds, sleeping,
 * and the per-thread last error. Strings arrive in GBK and are converted to the OS encoding before
 * spawning. Started processes become process_handle objects registered with add_handle, and their
 * waits and kills go through the stored pidfd, so that the work is done on the process itself and
 * not on a pid that may be reused. Most calls set the last error on failure, and several set
 * ERROR_SUCCESS on success.
 */
#include "pal/process.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "pal/codepage.h"
#include "pal/sync.h"
#include "port/pal/src/command_line.h"
#include "port/pal/src/process_handle.h"
#include "port/pal/src/spawn.h"
#include "shellapi.h"

namespace pal {

// Waiting is done on the pidfd; WAIT_OBJECT_0 means the process ended within the time given.
DWORD process_handle::wait(DWORD milliseconds) {
    return wait_for_exit(pidfd_.get(), milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace pal

namespace {

std::vector<std::string> to_os(const std::vector<std::string>& gbk) {
    std::vector<std::string> out;
    out.reserve(gbk.size());
    for (const std::string& text : gbk) out.push_back(pal::gbk_to_os(text));
    return out;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE, LPSTR file_name, DWORD size) {
    // The program is the only module there is, whatever handle names it.
    if (file_name == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string os_path = pal::executable_path();
    if (os_path.empty()) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        file_name[0] = '\0';
        return 0;
    }
    std::string path = pal::os_to_gbk(os_path);
    // A path that does not fit is cut to size - 1 characters, and size is returned with
    // ERROR_INSUFFICIENT_BUFFER. With size 5 and the path "/a/bc", the result is "/a/b" and the
    // return value is 5.
    if (path.size() >= size) {
        std::memcpy(file_name, path.data(), size - 1);
        file_name[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(file_name, path.data(), path.size());
    file_name[path.size()] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment,
                    LPCSTR current_directory, LPSTARTUPINFOA startup_info,
                    LPPROCESS_INFORMATION process_information) {
    // A custom environment is refused. The security attributes, inheritance and creation flags are
    // ignored.
    if (environment != nullptr || startup_info == nullptr || process_information == nullptr ||
        (application_name == nullptr && command_line == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> argv =
        pal::split_command_line(command_line ? std::string(command_line) : std::string());
    if (application_name != nullptr) {
        // The program is named apart; the command line's first token is only its argv[0].
        if (argv.empty()) argv.push_back(application_name);
        // The insert followed by the erase replaces argv[0]: app "x" with the line "foo a b" gives
        // {x, a, b}.
        argv.insert(argv.begin(), application_name);
        argv.erase(argv.begin() + 1);
    }
    pal::spawn_request request;
    request.argv = to_os(argv);
    // The child also receives the raw tail of the command line, so that a program that reparses it
    // sees the text as it was written.
    if (command_line != nullptr) {
        request.pass_command_tail = true;
        request.command_tail = pal::gbk_to_os(pal::command_tail(command_line));
    }
    if (current_directory != nullptr) request.working_folder = pal::gbk_to_os(current_directory);
    pal::spawn_result started = pal::spawn_program(request);
    if (started.error != 0) {
        SetLastError(started.error);
        return FALSE;
    }
    // There are no separate thread ids, so the pid serves as both ids, and hThread is a
    // placeholder handle.
    process_information->dwProcessId = static_cast<DWORD>(started.pid);
    process_information->dwThreadId = static_cast<DWORD>(started.pid);
    process_information->hProcess = pal::add_handle(
        std::make_shared<pal::process_handle>(started.pid, std::move(started.pidfd)));
    process_information->hThread = pal::add_handle(std::make_shared<pal::thread_placeholder>());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// Shell results are small integers cast to HINSTANCE; values of 32 or less mean failure.
HINSTANCE shell_code(DWORD code) {
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}

// Both shell starts: the code ShellExecuteA returns, and the started process when asked for.
HINSTANCE shell_start(LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show,
                      HANDLE* process) {
    // Only the "open" verb, or a null verb, is supported.
    if (operation != nullptr && std::strcmp(operation, "open") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return shell_code(SE_ERR_NOASSOC);
    }
    if (file == nullptr || *file == '\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return shell_code(SE_ERR_FNF);
    }
    std::vector<std::string> argv = {file};
    if (parameters != nullptr) {
        std::vector<std::string> rest = pal::split_arguments(parameters);
        argv.insert(argv.end(), rest.begin(), rest.end());
    }
    pal::spawn_request request;
    request.argv = to_os(argv);
    // Windows hands the program the parameters as they were written.
    request.pass_command_tail = true;
    if (parameters != nullptr) request.command_tail = pal::gbk_to_os(parameters);
    if (directory != nullptr) request.working_folder = pal::gbk_to_os(directory);
    // SW_HIDE asks the spawner for a quiet start; other show values are not told apart.
    request.quiet = show == SW_HIDE;
    pal::spawn_result started = pal::spawn_program(request);
    if (started.error != 0) {
        SetLastError(started.error);
        // Errors other than file not found, path not found and access denied are all reported as
        // SE_ERR_NOASSOC.
        return shell_code(started.error == ERROR_FILE_NOT_FOUND ||
                                  started.error == ERROR_PATH_NOT_FOUND ||
                                  started.error == ERROR_ACCESS_DENIED
                              ? started.error
                              : SE_ERR_NOASSOC);
    }
    if (process != nullptr)
        *process = pal::add_handle(
            std::make_shared<pal::process_handle>(started.pid, std::move(started.pidfd)));
    // Any value above 32 means success, which is what ShellExecuteExA tests.
    return shell_code(42);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show) {
    return shell_start(operation, file, parameters, directory, show, nullptr);
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
    // A cbSize smaller than the structure is refused, so the fields read below are always inside
    // the caller's structure.
    if (info == nullptr || info->cbSize < sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    info->hInstApp =
        shell_start(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow,
                    (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? &info->hProcess : nullptr);
    return reinterpret_cast<intptr_t>(info->hInstApp) > 32;
}

// Opens a pidfd for the process; the access rights and inheritance flag are ignored. A permission
// error maps to ERROR_ACCESS_DENIED, and anything else, such as a pid that does not exist, maps to
// ERROR_INVALID_PARAMETER.
HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process_id), 0));
    if (fd < 0) {
        SetLastError(errno == EPERM || errno == EACCES ? ERROR_ACCESS_DENIED
                                                       : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pal::add_handle(
        std::make_shared<pal::process_handle>(static_cast<pid_t>(process_id), pal::unique_fd(fd)));
}

// The exit code is ignored: the process gets SIGKILL through its pidfd. Handles without a pidfd,
// and processes that have already exited, fail with ERROR_ACCESS_DENIED.
BOOL TerminateProcess(HANDLE process, UINT) {
    std::shared_ptr<pal::process_handle> target = pal::find_handle_as<pal::process_handle>(process);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A process that has already ended cannot be ended again, as on Windows.
    if (target->pidfd() < 0 || pal::wait_for_exit(target->pidfd(), 0) ||
        ::syscall(SYS_pidfd_send_signal, target->pidfd(), SIGKILL, nullptr, 0) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// 1500 ms becomes {1 s, 500000000 ns}. nanosleep writes the remaining time back, so a sleep broken
// by a signal resumes for only what is left, and the total is not cut short.
void Sleep(DWORD milliseconds) {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

namespace {
// Kept per thread, so that a call on one thread never overwrites another thread's error.
thread_local DWORD last_error = ERROR_SUCCESS;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }
