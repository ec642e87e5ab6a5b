// Feeds arbitrary request texts to the local_api entry with the "win32" module registered. No
// request may end the process: every input must come back with a reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/api/api_mana.h"
#include "engine/api/api_sdk.h"
#include "engine/api/call_api.h"

// Printing is not under test here; a queued job only needs something to run.
void print_job(std::string) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static api_sdk sdk;
    static const bool registered = (api_registry.register_api("win32", &sdk), true);
    (void)registered;
    const std::string reply = call_api(std::string(reinterpret_cast<const char*>(data), size));
    // Every answer is text the page can take: never empty.
    if (reply.empty()) {
        __builtin_trap();
    }
    return 0;
}
