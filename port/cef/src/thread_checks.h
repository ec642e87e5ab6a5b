// Thread rules the CEF stand-in relies on, checked in debug builds (NDEBUG not defined): state
// that only one thread may touch, and state that only the holder of a lock may touch. Release
// builds keep the types and drop the checks.
//
// The lock rules are also written as clang's thread safety attributes: state GUARDED_BY a
// mutex, functions that REQUIRES it held (or EXCLUDES it), guards that ACQUIRE and RELEASE it.
// A clang build (-Wthread-safety, an error there) refuses code that breaks them; other
// compilers ignore them.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif
#define CAPABILITY(x) THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace cef_port {

// Remembers the thread that made it; IsCurrent() tells whether the caller is that thread.
class ThreadChecker {
public:
    ThreadChecker() = default;
    bool IsCurrent() const { return std::this_thread::get_id() == owner_; }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
};

// State that only the thread that made it may touch: every access goes through ->, which
// checks the thread in debug builds.
template <typename T>
class ThreadBound {
public:
    T* operator->() {
        assert(checker_.IsCurrent() && "state of another thread");
        return &value_;
    }
    const T* operator->() const {
        assert(checker_.IsCurrent() && "state of another thread");
        return &value_;
    }

private:
    ThreadChecker checker_;
    T value_{};
};

// A mutex that knows, in debug builds, which thread holds it. Taken through a guard that is
// annotated for clang (BooksLock); std::lock_guard works too, unchecked at compile time.
class CAPABILITY("mutex") CheckedMutex {
public:
    void lock() ACQUIRE() {
        mutex_.lock();
        SetOwner(std::this_thread::get_id());
    }
    void unlock() RELEASE() {
        SetOwner(std::thread::id());
        mutex_.unlock();
        if (void (*watcher)() = watcher_.load(std::memory_order_acquire)) watcher();
    }
    // Debug builds: stops the program unless the calling thread holds the mutex.
    void AssertHeld() const {
#ifndef NDEBUG
        assert(owner_.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
               "lock not held");
#endif
    }

    // Tests: watcher runs on the releasing thread each time the mutex has been let go, so that
    // a test can place another thread's work between two holds of one thread. Null: none.
    void WatchReleases(void (*watcher)()) { watcher_.store(watcher, std::memory_order_release); }

private:
    void SetOwner(std::thread::id owner) {
#ifndef NDEBUG
        owner_.store(owner, std::memory_order_relaxed);
#else
        (void)owner;
#endif
    }

    std::mutex mutex_;
    std::atomic<void (*)()> watcher_{nullptr};
#ifndef NDEBUG
    // Only ever equal to the caller's id when the caller itself stored it, so relaxed order
    // is enough.
    std::atomic<std::thread::id> owner_{};
#endif
};

}  // namespace cef_port
