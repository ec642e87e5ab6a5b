/*
 * Case-insensitive comparisons that fold only the letters A to Z, so every other byte, including
 * each above 0x7f, must match exactly. Every comparison but ascii_lowered goes through
 * ascii_equal_at, which holds the single bounds check.
 */
#include "common/ascii_case.h"

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

bool ascii_equal_at(const std::string& text, size_t at, const std::string& part) {
    // Checking at against the size first keeps text.size() - at from wrapping; an empty part at
    // position text.size() still counts as a match.
    if (at > text.size() || part.size() > text.size() - at) return false;
    for (size_t i = 0; i < part.size(); ++i) {
        if (ascii_lower(text[at + i]) != ascii_lower(part[i])) return false;
    }
    return true;
}

bool ascii_iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ascii_equal_at(a, 0, b);
}

bool ascii_istarts_with(const std::string& text, const std::string& prefix) {
    return ascii_equal_at(text, 0, prefix);
}

bool ascii_iends_with(const std::string& text, const std::string& suffix) {
    return suffix.size() <= text.size() &&
           ascii_equal_at(text, text.size() - suffix.size(), suffix);
}

bool ascii_icontains(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) return false;
    // With an empty part the first position matches at once, so the result is true even for empty
    // text.
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (ascii_equal_at(text, at, part)) return true;
    }
    return false;
}
