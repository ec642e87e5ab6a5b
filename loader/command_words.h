// Words for the command lines the loader builds. Program starts split a command line by the
// Windows rules, so an install folder with a blank in its name must be quoted to stay one word;
// words without blanks or quotes are left exactly as they are.
#pragma once

#include <string>

// The program word: quotes group, and a program path may hold no quote of its own.
std::string program_word(const std::string& program);

// An argument word, with backslashes doubled only where they stand before a quote.
std::string argument_word(const std::string& argument);
