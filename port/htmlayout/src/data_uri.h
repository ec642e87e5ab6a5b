// data: URIs (RFC 2397), the one kind of resource the engine loads by itself.
#pragma once

#include <string>

namespace htmlayout {

bool is_data_uri(const std::string& uri);
// The bytes a data: URI carries (base64 or percent-encoded); false when uri is none or broken.
bool decode_data_uri(const std::string& uri, std::string& bytes);

}  // namespace htmlayout
