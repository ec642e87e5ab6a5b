// The process entry of every program: Windows hands WinMain the command line after the program's
// own name, as written. A program that this layer started finds that text in its environment
// (see command_line.h); any other start hands main only the words, which are joined again here
// by single blanks.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pal/codepage.h"
#include "pal/process.h"
#include "pal/resource.h"
#include "port/pal/src/command_line.h"

namespace {

// The tail passed by the start, when it was meant for this process and its words are the
// arguments main got; otherwise false.
bool passed_tail(int argc, char** argv, std::string& tail) {
    const char* value = std::getenv(pal::command_tail_variable);
    if (value == nullptr || std::strlen(value) <= pal::command_tail_pid_digits ||
        value[pal::command_tail_pid_digits] != ':') {
        return false;
    }
    long long pid = 0;
    for (size_t i = 0; i < pal::command_tail_pid_digits; ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
        pid = pid * 10 + (value[i] - '0');
    }
    if (pid != static_cast<long long>(getpid())) return false;
    // A program that replaced itself by another (a script's exec) keeps the pid, not the words.
    std::string text(value + pal::command_tail_pid_digits + 1);
    if (pal::split_arguments(text) != std::vector<std::string>(argv + 1, argv + argc)) {
        return false;
    }
    tail = std::move(text);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command_line;
    if (!passed_tail(argc, argv, command_line)) {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) command_line += ' ';
            command_line += argv[i];
        }
    }
    // Meant for this process alone: the programs it starts get their own.
    unsetenv(pal::command_tail_variable);
    command_line = pal::os_to_gbk(command_line);
    return WinMain(GetModuleHandleA(nullptr), nullptr, &command_line[0], SW_SHOWDEFAULT);
}
