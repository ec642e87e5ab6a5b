// Base64 as the DevTools protocol carries binary bodies.
#pragma once

#include <cstddef>
#include <string>

namespace cef_port {

// Appends the Base64 text of size bytes at data to out, for a body that is known in one piece.
void Base64Append(std::string& out, const char* data, size_t size);

inline std::string Base64Encode(const std::string& bytes) {
    std::string out;
    Base64Append(out, bytes.data(), bytes.size());
    return out;
}

}  // namespace cef_port
