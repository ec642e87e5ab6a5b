#include "common/text.h"

#include <pal/codepage.h>

#include <cstring>
#include <vector>

// The GBK conversions go straight through code page 936 (pal/codepage.h) instead of switching the
// process-wide locale, so the UI thread and the IO thread never disturb each other.

wide_string gbk_to_wide(const std::string& text) {
    wide_string units = pal::gbk_to_utf16(text);
    // Text ends at its first zero unit, as a C string would.
    size_t end = units.find(u'\0');
    if (end != wide_string::npos) units.resize(end);
    return units;
}

int32_t wide_to_utf8(const wide_string& units, char* buffer, int32_t size) {
    if (buffer == nullptr) return -1;
    int32_t used = 0;
    for (char16_t unit : units) {
        uint32_t value = unit;
        // Each unit stands alone: a surrogate half is written as a 3-byte form of its own.
        if (value < 0x80) {
            if (size - used < 1) return -1;
            buffer[used++] = static_cast<char>(value);
        } else if (value < 0x800) {
            if (size - used < 2) return -1;
            buffer[used++] = static_cast<char>(0xC0 | (value >> 6));
            buffer[used++] = static_cast<char>(0x80 | (value & 0x3F));
        } else {
            if (size - used < 3) return -1;
            buffer[used++] = static_cast<char>(0xE0 | (value >> 12));
            buffer[used++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            buffer[used++] = static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return used;
}

std::string gbk_to_utf8(const std::string& text) {
    // GBK holds only characters of the Basic Multilingual Plane, none of them a surrogate, so
    // converting straight to UTF-8 gives exactly the bytes that gbk_to_wide followed by
    // wide_to_utf8 would give, in one pass instead of two.
    size_t end = text.find('\0');
    return pal::gbk_to_os(end == std::string::npos ? text : text.substr(0, end));
}

namespace {

int upper_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string url_decode(const std::string& text) {
    // The input ends at its first NUL byte, and the bytes after a '%' are looked at only up to
    // there, so nothing is read beyond the text.
    const char* in = text.c_str();
    size_t length = std::strlen(in);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char c = in[i];
        if (c == '%' && i + 1 < length) {
            int high = upper_hex_value(in[i + 1]);
            int low = i + 2 < length ? upper_hex_value(in[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
            }
            // Otherwise the '%' is dropped and the next byte is read as any other.
        } else if (c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

wide_string utf8_to_wide(const char* bytes, wide_string& out) {
    if (bytes == nullptr) return wide_string();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    size_t length = std::strlen(bytes);
    wide_string units;
    units.reserve(length);
    for (size_t i = 0; i < length;) {
        unsigned lead = in[i];
        size_t need = lead < 0x80                    ? 1
                      : lead >= 0xC0 && lead <= 0xDF ? 2
                      : lead >= 0xE0 && lead <= 0xEF ? 3
                      : lead >= 0xF0 && lead <= 0xF7 ? 4
                                                     : 5;
        // A form cut short by the end of the text yields nothing: its lead byte promises bytes
        // that are not there, and reading them would run past the text.
        if (length - i < need) break;
        const unsigned char* b = in + i;
        uint32_t unit = 0;
        switch (need) {
            case 1:
                unit = lead;
                break;
            case 2:
                unit = ((lead & 0x1F) << 6) | (b[1] & 0x3F);
                break;
            case 3:
                unit = ((lead & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
                break;
            case 4:
                // Only the low 16 bits of the code point survive in one unit.
                unit = ((b[1] & 0x0F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F);
                break;
            default:
                // A stray continuation byte or an invalid lead swallows five bytes.
                unit = ((b[2] & 0x0F) << 12) | ((b[3] & 0x3F) << 6) | (b[4] & 0x3F);
                break;
        }
        // An over-long zero (0xC0 0x80) ends the text there.
        if (unit == 0) break;
        units.push_back(static_cast<char16_t>(unit));
        i += need;
    }
    out = units;
    return out;
}

std::string wide_to_gbk(const wide_string& text) {
    size_t end = text.find(u'\0');
    std::string gbk = pal::utf16_to_gbk(end == wide_string::npos ? text : text.substr(0, end));
    return gbk;
}

std::string utf8_to_gbk(const std::string& text) {
    wide_string scratch;
    return wide_to_gbk(utf8_to_wide(text.c_str(), scratch));
}
