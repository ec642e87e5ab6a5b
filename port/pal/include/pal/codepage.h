// The ANSI code page (GBK, 936) against the UTF-8 of Linux and the UTF-16 of wide text. One iconv
// conversion for the whole program; it never touches the process-wide locale, so any thread may
// convert at any time. Invalid input loses nothing around it: an invalid GBK byte becomes
// U+FFFD, a character GBK cannot hold becomes '?'.
#pragma once

#include <string>

namespace pal {

std::u16string gbk_to_utf16(const std::string& gbk);
std::string utf16_to_gbk(const std::u16string& units);

// What the PAL does at every OS boundary.
std::string gbk_to_os(const std::string& gbk);
std::string os_to_gbk(const std::string& utf8);

}  // namespace pal
