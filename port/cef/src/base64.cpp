/*
 * Encodes bytes as standard Base64 with '=' padding, appending the text to an existing string.
 */
#include "port/cef/src/base64.h"

namespace cef_port {

void Base64Append(std::string& out, const char* data, size_t size) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    // Written in place: the text is a third larger than the body and is written once.
    const size_t start = out.size();
    // Four characters for every started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.resize(start + (size + 2) / 3 * 4);
    char* to = &out[start];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // The bytes are read unsigned, so a value above 127 does not sign-extend into the higher
        // bits.
        const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        *to++ = kAlphabet[v >> 18];
        *to++ = kAlphabet[(v >> 12) & 63];
        *to++ = kAlphabet[(v >> 6) & 63];
        *to++ = kAlphabet[v & 63];
    }
    const size_t rest = size - i;
    if (rest > 0) {
        // A missing byte counts as zero; with one byte left, only two characters carry data and
        // two '=' follow.
        unsigned v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        *to++ = kAlphabet[v >> 18];
        *to++ = kAlphabet[(v >> 12) & 63];
        *to++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *to++ = '=';
    }
}

}  // namespace cef_port
