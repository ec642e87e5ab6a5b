// Building command lines that the program start splits back into exactly the intended words.
// Program starts split a command line by the Windows rules (blanks separate, double quotes
// group, backslashes escape only in front of a quote), so a path with a blank, or text from the
// page, must be quoted by those rules or it turns into several words.
#pragma once

#include <string>

// Appends program (the first word of a command line). False, with command_line unchanged, when
// it cannot be carried: a program word ends at the next quote, so it may hold none, nor a NUL.
bool append_program(std::string& command_line, const std::string& program);

// Appends one argument after a single blank. False, with command_line unchanged, when the
// argument holds a NUL, which would cut the command line short.
bool append_argument(std::string& command_line, const std::string& argument);
