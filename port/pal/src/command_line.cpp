/*
 * Splits command lines by the Windows rules. split_command_line reads the program's word with
 * scan_program and then the rest with append_arguments. split_arguments runs append_arguments from
 * the start of the text. command_tail reuses scan_program to find where the program's word ends
 * and returns everything after that word and its following blanks, unchanged.
 */
#include "port/pal/src/command_line.h"

namespace pal {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string& text, size_t i) {
    while (i < text.size() && is_blank(text[i])) ++i;
    return i;
}

void append_arguments(const std::string& text, size_t i, std::vector<std::string>& out) {
    // Blanks between arguments are skipped. Outside a group, a blank ends the argument; a group
    // that is never closed runs to the end of the text.
    for (i = skip_blanks(text, i); i < text.size(); i = skip_blanks(text, i)) {
        std::string arg;
        bool quoted = false;
        while (i < text.size() && (quoted || !is_blank(text[i]))) {
            char c = text[i];
            if (c == '\\') {
                // Example: a run of 3 backslashes before a quote gives one backslash and a literal
                // quote. A run of 2 gives one backslash and leaves the quote for the next pass,
                // where it toggles the group. A run not followed by a quote is kept whole.
                size_t n = 0;
                while (i < text.size() && text[i] == '\\') ++n, ++i;
                if (i < text.size() && text[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (c == '"') {
                // Example: "a""b" gives a"b, and the group stays open after the doubled quote.
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        // A pair of quotes with nothing inside pushes an empty argument.
        out.push_back(arg);
    }
}

// The program's word, from the first character that is not a blank: quotes group blanks and are
// dropped. Returns where the word ends.
size_t scan_program(const std::string& command_line, size_t i, std::string& program) {
    bool quoted = false;
    for (; i < command_line.size() && (quoted || !is_blank(command_line[i])); ++i) {
        if (command_line[i] == '"')
            quoted = !quoted;
        else
            program += command_line[i];
    }
    return i;
}

}  // namespace

std::vector<std::string> split_command_line(const std::string& command_line) {
    std::vector<std::string> out;
    size_t i = skip_blanks(command_line, 0);
    // Empty or all-blank text gives no words at all, not even an empty program.
    if (i == command_line.size()) return out;
    std::string program;
    i = scan_program(command_line, i, program);
    out.push_back(program);
    append_arguments(command_line, i, out);
    return out;
}

std::string command_tail(const std::string& command_line) {
    std::string program;
    const size_t end = scan_program(command_line, skip_blanks(command_line, 0), program);
    // For an empty line, end is 0 and the tail is empty.
    return command_line.substr(skip_blanks(command_line, end));
}

std::vector<std::string> split_arguments(const std::string& arguments) {
    std::vector<std::string> out;
    append_arguments(arguments, 0, out);
    return out;
}

}  // namespace pal
