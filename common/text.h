// Conversions between the system's GBK text, UTF-8 and UTF-16, and percent-decoding.
#pragma once

#include <cstdint>
#include <string>

typedef std::u16string wide_string;

std::string gbk_to_utf8(const std::string& text);
wide_string gbk_to_wide(const std::string& text);
// Writes the UTF-8 form of units into buffer; returns the bytes written, or -1 when buffer is
// null or the next unit does not fit into size bytes. Writes no terminating NUL.
int32_t wide_to_utf8(const wide_string& units, char* buffer, int32_t size);
std::string url_decode(const std::string& text);
std::string utf8_to_gbk(const std::string& text);
// bytes: NUL-terminated UTF-8, possibly null (then out is left alone and empty text returned).
wide_string utf8_to_wide(const char* bytes, wide_string& out);
std::string wide_to_gbk(const wide_string& text);
