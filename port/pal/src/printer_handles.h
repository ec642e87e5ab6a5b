// Printer handles and printer device contexts are objects owned here; the handle given out is
// an address inside the object, checked on every use so that a stale or foreign handle is refused.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pal {

template <class T>
class owned_handles {
public:
    // handle: an address inside item that stands for it.
    void* add(std::unique_ptr<T> item, void* handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.emplace(handle, std::move(item));
        return handle;
    }
    // A handle is used by one thread at a time, as on Windows; the table only guards itself.
    T* find(const void* handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<T> take(const void* handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = items_.find(handle);
        if (it == items_.end()) return nullptr;
        std::unique_ptr<T> item = std::move(it->second);
        items_.erase(it);
        return item;
    }

private:
    std::mutex mutex_;
    std::unordered_map<const void*, std::unique_ptr<T>> items_;
};

}  // namespace pal
