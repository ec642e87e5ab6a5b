/*
 * Quotes a command-line word only when it is empty or holds a blank, tab or quote, and escapes it
 * by the Windows splitting rules.
 */
#include "command_words.h"

namespace {

bool needs_quotes(const std::string& word) {
    return word.empty() || word.find_first_of(" \t\"") != std::string::npos;
}

}  // namespace

std::string program_word(const std::string& program) {
    return needs_quotes(program) ? "\"" + program + "\"" : program;
}

std::string argument_word(const std::string& argument) {
    if (!needs_quotes(argument)) return argument;
    std::string word = "\"";
    // Backslashes are held back until the next character shows whether a quote follows: before a
    // quote n of them become 2n+1, so a\"b becomes "a\\\"b"; anywhere else they stay n.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            word.append(backslashes * 2 + 1, '\\');
        } else {
            word.append(backslashes, '\\');
        }
        backslashes = 0;
        word += c;
    }
    // The closing quote must not be escaped by trailing backslashes.
    word.append(backslashes * 2, '\\');
    word += '"';
    return word;
}
