/*
 * Win32-style events built on a mutex and a condition variable, reached through the shared handle
 * table. CreateEventA wraps an event_object in a handle; SetEvent, ResetEvent and
 * WaitForSingleObject find it again by handle and call its methods. The event's mutex guards its
 * signalled flag. A waiter that returns WAIT_OBJECT_0 from an auto-reset event clears the flag
 * while still holding that lock, so no second waiter can pass on the same signal.
 */
#include "pal/sync.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "pal/process.h"
#include "port/pal/src/handle_table.h"

namespace {

class event_object : public pal::handle_object {
public:
    event_object(bool manual_reset, bool signalled)
        : manual_reset_(manual_reset), signalled_(signalled) {}

    // Passing a predicate makes spurious wakeups loop back into waiting. A finite wait that runs
    // out with the flag still clear gives WAIT_TIMEOUT and leaves the state as it was.
    DWORD wait(DWORD milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return signalled_; };
        if (milliseconds == INFINITE) {
            changed_.wait(lock, ready);
        } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
            return WAIT_TIMEOUT;
        }
        if (!manual_reset_) signalled_ = false;
        return WAIT_OBJECT_0;
    }

    void set() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        // An auto-reset event lets exactly one waiter through.
        if (manual_reset_)
            changed_.notify_all();
        else
            changed_.notify_one();
    }

    // No waiter is woken, since none waits for the flag to clear.
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manual_reset_;
    bool signalled_;
};

}  // namespace

HANDLE CreateEventA(LPVOID, BOOL manual_reset, BOOL initial_state, LPCSTR) {
    return pal::add_handle(
        std::make_shared<event_object>(manual_reset != FALSE, initial_state != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto target = pal::find_handle_as<event_object>(event);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    target->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto target = pal::find_handle_as<event_object>(event);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    target->reset();
    return TRUE;
}

// Any kind of handle in the table works here: each handle_object decides through its own virtual
// wait what signalled means.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    std::shared_ptr<pal::handle_object> target = pal::find_handle(object);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return target->wait(milliseconds);
}
