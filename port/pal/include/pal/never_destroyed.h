// Process-wide objects of the stand-in layers that outlive every static destructor.
//
// A Windows process keeps its kernel objects, its windows and the DLLs' state until the very
// end. Here the engine's task pool waits for its running downloads and prints while static
// objects are being destroyed at exit, in the reverse order of their construction; an object
// built on first use, after the pool, would be gone while a task still uses it (the handle
// behind an event, a printer handle, a print-engine handle). Such objects are built in place
// and never destroyed; the operating system takes their memory back with the process.
#pragma once

#include <new>
#include <utility>

namespace pal {

template <typename T>
class never_destroyed {
public:
    template <typename... Args>
    explicit never_destroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    never_destroyed(const never_destroyed&) = delete;
    never_destroyed& operator=(const never_destroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace pal
