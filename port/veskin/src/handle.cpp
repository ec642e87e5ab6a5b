#include "port/veskin/src/handle.h"

#include <curl/curl.h>

#include <atomic>
#include <limits>
#include <mutex>

#include "veskin.h"

namespace veskin {

namespace {

std::atomic<int32_t> last_handle{0};

}  // namespace

bool network_ready() {
    // curl_global_init is not safe to race with itself, and downloads start on pool workers.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

bool handle_issued(int32_t handle) { return handle > 0 && handle <= last_handle.load(); }

}  // namespace veskin

extern "C" int32_t VESKIN_CALL httpCreateHandle(int32_t reserved1, int32_t reserved2,
                                                int32_t reserved3) {
    if (reserved1 != 0 || reserved2 != 0 || reserved3 != 0) return 0;
    if (!veskin::network_ready()) return 0;
    // A handle carries no state, so once the numbers run out the last one is simply reused.
    int32_t current = veskin::last_handle.load();
    while (current < std::numeric_limits<int32_t>::max() &&
           !veskin::last_handle.compare_exchange_weak(current, current + 1)) {
    }
    return current < std::numeric_limits<int32_t>::max() ? current + 1 : current;
}
