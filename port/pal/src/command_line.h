// Splitting a command line the way Windows programs split theirs, so that a command line
// written for Windows reaches a Linux program as the same arguments, and no shell ever sees it.
#pragma once

#include <string>
#include <vector>

namespace pal {

// The first token is the program: quotes group blanks and are dropped, backslashes are plain
// characters. Later tokens follow the C run-time's rules: 2n backslashes before a quote give n
// backslashes and the quote opens or closes a group, 2n+1 give n backslashes and a literal quote,
// "" inside a group is a literal quote, other backslashes are plain.
std::vector<std::string> split_command_line(const std::string& command_line);

// The argument rules alone, for parameters given without a program.
std::vector<std::string> split_arguments(const std::string& arguments);

// What Windows hands the started program's WinMain: the command line after the program's word
// and the blanks that follow it, exactly as written.
std::string command_tail(const std::string& command_line);

// The started program's side: a program started by CreateProcessA or ShellExecuteA finds its
// command tail in this environment variable, as "<pid in 10 digits>:<tail>" (UTF-8). The pid
// is the started program's own, so that a program further down, which inherits the variable,
// never takes it for its own.
constexpr char command_tail_variable[] = "PAL_COMMAND_LINE";
constexpr size_t command_tail_pid_digits = 10;

}  // namespace pal
