/*
 * Keeps the handles the engine has given out: each print instance is owned here with its own
 * address as its handle, while element references are only recorded, so a lookup turns a handle
 * back into a pointer only while it is still registered. One mutex guards both tables.
 */
#include "port/htmlayout/src/handle_registry.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "pal/never_destroyed.h"
#include "port/htmlayout/src/print_instance.h"

namespace htmlayout {
namespace {

std::mutex registry_mutex;

// Never destroyed: a print still running on the engine's task pool at exit looks its handles
// up here after ordinary statics are gone.
std::unordered_map<const void*, std::unique_ptr<print_instance>>& instances() {
    static pal::never_destroyed<std::unordered_map<const void*, std::unique_ptr<print_instance>>>
        table;
    return table.get();
}

std::unordered_set<const void*>& elements() {
    static pal::never_destroyed<std::unordered_set<const void*>> table;
    return table.get();
}

}  // namespace

// The handle is the instance's address, taken before ownership moves into the table.
HPRINT adopt_instance(std::unique_ptr<print_instance> instance) {
    auto handle = reinterpret_cast<HPRINT>(instance.get());
    std::lock_guard<std::mutex> lock(registry_mutex);
    instances().emplace(handle, std::move(instance));
    return handle;
}

print_instance* find_instance(HPRINT handle) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto it = instances().find(handle);
    return it == instances().end() ? nullptr : it->second.get();
}

// Ownership goes back to the caller, so the instance is destroyed after the lock is released and
// its elements can unregister themselves.
std::unique_ptr<print_instance> release_instance(HPRINT handle) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto it = instances().find(handle);
    if (it == instances().end()) return nullptr;
    std::unique_ptr<print_instance> instance = std::move(it->second);
    instances().erase(it);
    return instance;
}

void register_element(element_ref* ref) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    elements().insert(ref);
}

void unregister_element(element_ref* ref) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    elements().erase(ref);
}

element_ref* find_element(HELEMENT handle) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    // The handle is cast back only after the set holds it; an unknown one yields null.
    return elements().count(handle) ? reinterpret_cast<element_ref*>(handle) : nullptr;
}

}  // namespace htmlayout
