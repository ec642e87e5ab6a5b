// Cutting narrow text to a buffer the way the ANSI functions do: never inside a double-byte
// GBK character.
#pragma once

#include <cstddef>

namespace pal {

// The length of the longest prefix of text (length bytes) that fits in limit bytes and does not
// end between the lead and trail byte of a double-byte character.
size_t gbk_cut(const char* text, size_t length, size_t limit);

}  // namespace pal
