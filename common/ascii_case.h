// Comparisons that ignore the letter case of ASCII letters only. Text in the system is GBK,
// whose bytes above 0x7f must compare exactly, and no locale may decide otherwise.
#pragma once

#include <cstddef>
#include <string>

char ascii_lower(char c);
// text with its ASCII letters in lower case.
std::string ascii_lowered(std::string text);

// Whether part stands in text at position at.
bool ascii_equal_at(const std::string& text, size_t at, const std::string& part);
bool ascii_iequals(const std::string& a, const std::string& b);
bool ascii_istarts_with(const std::string& text, const std::string& prefix);
bool ascii_iends_with(const std::string& text, const std::string& suffix);
// Whether part stands anywhere in text; empty part stands everywhere.
bool ascii_icontains(const std::string& text, const std::string& part);
