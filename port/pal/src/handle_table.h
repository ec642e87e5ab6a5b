// The objects behind HANDLE values. A HANDLE is a key into one process-wide table, so a stale or
// foreign value is recognised instead of being dereferenced, and an object stays alive while a
// thread waits on it even if another thread closes its handle meanwhile.
#pragma once

#include <memory>

#include "pal/types.h"

namespace pal {

class handle_object {
public:
    virtual ~handle_object() = default;
    // WaitForSingleObject's answer for this kind of object.
    virtual DWORD wait(DWORD milliseconds);
};

HANDLE add_handle(std::shared_ptr<handle_object> object);
std::shared_ptr<handle_object> find_handle(HANDLE handle);
bool remove_handle(HANDLE handle);

template <typename T>
std::shared_ptr<T> find_handle_as(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(find_handle(handle));
}

}  // namespace pal
