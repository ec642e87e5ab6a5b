// Base64 as the DevTools protocol carries binary bodies.
#pragma once

#include <string>

namespace cef_port {

std::string Base64Encode(const std::string& bytes);

}  // namespace cef_port
