// What the calling thread's last failed download left behind for httpLastError.
#pragma once

#include <stdint.h>

#include <string>

namespace veskin {

// Records the result and its details for the calling thread; returns result.
int32_t remember_failure(int32_t result, const std::string& details);

}  // namespace veskin
