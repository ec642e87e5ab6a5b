/*
 * Maps handle values to shared objects in one table guarded by a mutex. find_handle returns a
 * shared_ptr, so a waiter keeps its object alive after a close. Keys only ever increase, so a
 * closed value is never handed out again.
 */
#include "port/pal/src/handle_table.h"

#include <mutex>
#include <unordered_map>

#include "pal/never_destroyed.h"
#include "pal/process.h"
#include "pal/sync.h"

namespace pal {
namespace {

struct handle_table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<handle_object>> objects;
    // Multiples of 4 from 0x1000 up, as Windows hands them out: never null, never
    // INVALID_HANDLE_VALUE.
    uintptr_t next = 0x1000;
};

handle_table& table() {
    static never_destroyed<handle_table> instance;
    return instance.get();
}

}  // namespace

// The default for objects that cannot be waited on: it fails as if the handle were invalid.
DWORD handle_object::wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE add_handle(std::shared_ptr<handle_object> object) {
    handle_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t key = t.next;
    t.next += 4;
    t.objects.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<handle_object> find_handle(HANDLE handle) {
    handle_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    // An unknown or closed handle gives null, and so does find_handle_as.
    return it == t.objects.end() ? nullptr : it->second;
}

bool remove_handle(HANDLE handle) {
    // Declared before the guard, so it is destroyed after the guard has released the lock.
    std::shared_ptr<handle_object> object;  // destroyed outside the lock
    handle_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace pal

BOOL CloseHandle(HANDLE object) {
    // A second close of the same value fails here, because the first close erased the key.
    if (!pal::remove_handle(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
