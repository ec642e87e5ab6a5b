// The one way this layer starts a program: no shell, no waiting, no zombie, no inherited
// descriptor, and every failure known before the call returns.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "pal/types.h"
#include "port/pal/src/unique_fd.h"

namespace pal {

struct spawn_request {
    std::vector<std::string> argv;  // UTF-8; argv[0] is the program as the caller named it
    std::string working_folder;     // UTF-8; empty: the caller's current folder
    bool quiet = false;             // standard input and output on /dev/null
    // The command line as the program's WinMain is to see it (UTF-8), when the start had one:
    // the words of argv lose the blanks between them.
    bool pass_command_tail = false;
    std::string command_tail;
};

struct spawn_result {
    DWORD error = 0;  // a Win32 error code; 0 when the program runs
    pid_t pid = 0;
    unique_fd pidfd;  // names the program even after it ended; invalid without pidfd_open
};

spawn_result spawn_program(const spawn_request& request);

// The running executable's full path in the file system's text (UTF-8); empty when it cannot
// be read whole.
std::string executable_path();

// Starts the program as a child of ours and waits for it to end (the one start that waits: for
// modal dialogs, and for a program that hands its work to another and ends). Its exit code, or
// -1 with error set when it could not start, or -1 when it did not exit normally. One still
// running after milliseconds is killed (-1, error WAIT_TIMEOUT).
int run_program(const spawn_request& request, DWORD& error, DWORD milliseconds = INFINITE);

// Waits until the process behind pidfd has ended; true when it has within milliseconds.
bool wait_for_exit(int pidfd, DWORD milliseconds);

}  // namespace pal
