/*
 * Decodes data: URIs into raw bytes: decode_data_uri splits the URI at its first comma, checks the
 * header for a ";base64" suffix, and hands the payload to the base64 or the percent decoder, each
 * appending to the caller's string.
 */
#include "port/htmlayout/src/data_uri.h"

#include <strings.h>

namespace htmlayout {
namespace {

// Accepts the standard alphabet and the URL-safe one, so '-' and '_' decode like '+' and '/'.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

bool decode_base64(const std::string& text, std::string& bytes) {
    unsigned int bits = 0;
    int count = 0;
    bool padding = false;
    // Bits gather six at a time and a byte comes out whenever eight are held: "QQ==" gives 16 then
    // 16, the twelve bits yield one byte, 65, and the four left over are dropped.
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int v = base64_value(c);
        // After an '=' only whitespace or more '=' may follow.
        if (v < 0 || padding) return false;
        bits = (bits << 6) | static_cast<unsigned int>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void decode_percent(const std::string& text, std::string& bytes) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' not followed by two hex digits is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
}

}  // namespace

bool is_data_uri(const std::string& uri) {
    return uri.size() >= 5 && strncasecmp(uri.c_str(), "data:", 5) == 0;
}

bool decode_data_uri(const std::string& uri, std::string& bytes) {
    bytes.clear();
    if (!is_data_uri(uri)) return false;
    size_t comma = uri.find(',');
    if (comma == std::string::npos) return false;
    std::string header = uri.substr(5, comma - 5);
    std::string payload = uri.substr(comma + 1);
    // Only a header ending in ";base64", in any case, selects base64.
    bool base64 =
        header.size() >= 7 && strcasecmp(header.c_str() + header.size() - 7, ";base64") == 0;
    if (base64) return decode_base64(payload, bytes);
    decode_percent(payload, bytes);
    return true;
}

}  // namespace htmlayout
