// Handles given out by httpCreateHandle, and the network layer's one-time start.
#pragma once

#include <stdint.h>

namespace veskin {

// Starts libcurl once per process, whichever thread comes first; false when it failed.
bool network_ready();

// True for a handle that httpCreateHandle gave out.
bool handle_issued(int32_t handle);

}  // namespace veskin
