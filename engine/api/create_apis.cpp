#include "engine/api/create_apis.h"

#include <memory>

#include "engine/api/api_mana.h"
#include "engine/api/api_net.h"
#include "engine/api/api_sdk.h"

namespace {

// The modules are never destroyed: a download or print still running on a pool
// worker while the process exits may use its module until the pool has drained,
// and the order in which objects of different files are destroyed at exit is
// not defined.
template <typename module>
iapi* create_lasting() {
    return std::make_unique<module>().release();
}

void attach_to(const char* name, HWND window) {
    const auto found = api_map.find(name);
    if (found != api_map.end()) {
        found->second->set_window(window);
    }
}

}  // namespace

void create_apis() {
    api_registry.register_api("win32", create_lasting<api_sdk>());
    api_registry.register_api("net", create_lasting<api_net>());
}

void attach_window(HWND window) {
    attach_to("win32", window);
    attach_to("net", window);
}
