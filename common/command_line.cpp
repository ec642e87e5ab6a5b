/*
 * Appends words to a command line so the Windows splitting rules give back each word unchanged.
 * Words with no blank or quote go in bare. The others are wrapped in quotes, with backslashes
 * doubled only where they stand before a quote or before the closing quote.
 */
#include "common/command_line.h"

namespace {

// An empty word needs quotes too, or it would vanish from the split.
bool needs_quotes(const std::string& word) {
    return word.empty() || word.find_first_of(" \t\n\v\"") != std::string::npos;
}

}  // namespace

bool append_program(std::string& command_line, const std::string& program) {
    if (program.find('"') != std::string::npos || program.find('\0') != std::string::npos) {
        return false;
    }
    if (needs_quotes(program)) {
        command_line += '"' + program + '"';
    } else {
        command_line += program;
    }
    return true;
}

bool append_argument(std::string& command_line, const std::string& argument) {
    if (argument.find('\0') != std::string::npos) {
        return false;
    }
    command_line += ' ';
    if (!needs_quotes(argument)) {
        command_line += argument;
        return true;
    }
    command_line += '"';
    size_t backslashes = 0;
    for (const char c : argument) {
        // Backslashes are held back until the next character shows whether they precede a quote.
        // For example, a, backslash, quote, b becomes "a\\\"b": the one backslash is doubled and a
        // third escapes the quote.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes in front of a quote are escapes: double them, then escape the quote.
            command_line.append(backslashes * 2 + 1, '\\');
        } else {
            command_line.append(backslashes, '\\');
        }
        backslashes = 0;
        command_line += c;
    }
    // The closing quote must not be escaped by trailing backslashes.
    command_line.append(backslashes * 2, '\\');
    command_line += '"';
    return true;
}
