// One message queue per thread, posted to from anywhere, read by its own thread only.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "port/pal/src/window_table.h"

namespace pal {
namespace {

// An entry is either a message or a task. take tells them apart only by whether task is set, so a
// posted task must never be empty.
struct QueueEntry {
    MSG msg{};
    std::function<void()> task;  // set for a posted task, which is run, never returned
};

// The mutex guards entries and the quit flag. Any thread may post, but only the owning thread
// calls take, so a single waiter on ready_ is assumed.
class MessageQueue {
public:
    explicit MessageQueue(DWORD thread) : thread_(thread) {}

    DWORD thread() const { return thread_; }

    void post(QueueEntry entry) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        // The notification comes after the lock is released, so the woken reader does not block
        // straight away on the mutex.
        ready_.notify_one();
    }

    // The quit request is a flag, not a queue entry. A second call before it is read only replaces
    // the code, so one WM_QUIT is delivered.
    void post_quit(int code) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            quit_code_ = code;
        }
        ready_.notify_one();
    }

    // Tasks are never dropped, because they carry no window.
    void drop_posted_to(HWND window) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            // A WM_QUIT is kept: the loop must still end even when its window went first.
            if (!it->task && it->msg.hwnd == window && it->msg.message != WM_QUIT) {
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Takes the next message for the filter, running any task met on the way. Returns false
    // when there is none and wait is false.
    bool take(MSG* out, HWND window, UINT min, UINT max, bool remove, bool wait) {
        // Each task is run with the lock released, so it may post to this same queue without
        // deadlock. After a task runs, the scan restarts from the front, because the erase
        // invalidated the iterator and the deque may have changed meanwhile. Tasks run whatever
        // the filter is, even on a peek that does not remove.
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            bool ran_task = false;
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->task) {
                    std::function<void()> task = std::move(it->task);
                    entries_.erase(it);
                    lock.unlock();
                    task();
                    lock.lock();
                    ran_task = true;
                    break;
                }
                if (matches(it->msg, window, min, max)) {
                    *out = it->msg;
                    if (remove) entries_.erase(it);
                    return true;
                }
            }
            if (ran_task) continue;
            // The quit flag is only looked at once no entry matches, so every matching message
            // already queued is delivered before the WM_QUIT.
            if (quit_) {
                *out = MSG{};
                out->message = WM_QUIT;
                out->wParam = static_cast<WPARAM>(quit_code_);
                out->time = now_ms();
                // A peek without removal leaves the flag set, so the next GetMessage still ends
                // the loop.
                if (remove) quit_ = false;
                return true;
            }
            if (!wait) return false;
            // A spurious wakeup does no harm, since the loop simply rescans.
            ready_.wait(lock);
        }
    }

    // Steady clock milliseconds cut to 32 bits, so the value wraps about every 49.7 days; only
    // differences between stamps carry meaning.
    static DWORD now_ms() {
        using namespace std::chrono;
        return static_cast<DWORD>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

private:
    // WM_QUIT passes any filter. A window of -1 selects only thread messages (null hwnd), and a
    // null window selects all. min and max both zero means any message; otherwise the range is
    // inclusive, so 0x100 to 0x108 accepts both ends.
    static bool matches(const MSG& msg, HWND window, UINT min, UINT max) {
        if (msg.message == WM_QUIT) return true;
        if (window == reinterpret_cast<HWND>(-1)) {
            if (msg.hwnd != nullptr) return false;
        } else if (window != nullptr && msg.hwnd != window) {
            return false;
        }
        if (min == 0 && max == 0) return true;
        return msg.message >= min && msg.message <= max;
    }

    const DWORD thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<QueueEntry> entries_;
    bool quit_ = false;
    int quit_code_ = 0;
};

// Queues are shared_ptrs, so a poster that has looked one up can still post after the owning
// thread removes it from the table.
struct QueueTable {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues;
};

QueueTable& queue_table() {
    // never_destroyed keeps the table usable while thread_local destructors run during exit.
    static never_destroyed<QueueTable> table;
    return table.get();
}

// The shared_ptr is copied out under the table lock, and the post itself is made without holding
// that lock.
std::shared_ptr<MessageQueue> queue_of(DWORD thread) {
    QueueTable& table = queue_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.queues.find(thread);
    return it == table.queues.end() ? nullptr : it->second;
}

// The kernel thread id, which is unique among live threads; on the main thread it equals the
// process id.
DWORD kernel_thread_id() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// Set once the thread's queue has gone at its end. Static destructors that run on the main
// thread after that (at exit) still call in here; they find no queue instead of a dead one.
thread_local bool queue_ended = false;

// Gives the thread its queue on first use and takes it away, with the thread's windows, when
// the thread ends.
class ThreadQueue {
public:
    // queue_ended is set first, so calls made while this thread is being torn down find no queue.
    // Removing the entry from the table makes later posts to this thread fail.
    ~ThreadQueue() {
        queue_ended = true;
        if (!queue_) return;
        DWORD thread = queue_->thread();
        {
            QueueTable& table = queue_table();
            std::lock_guard<std::mutex> lock(table.mutex);
            table.queues.erase(thread);
        }
        forget_thread_windows(thread);
    }

    // The queue is created lazily, so a thread that never touches its queue cannot be posted to.
    MessageQueue& get() {
        if (!queue_) {
            DWORD thread = kernel_thread_id();
            queue_ = std::make_shared<MessageQueue>(thread);
            QueueTable& table = queue_table();
            std::lock_guard<std::mutex> lock(table.mutex);
            table.queues[thread] = queue_;
        }
        return *queue_;
    }

private:
    std::shared_ptr<MessageQueue> queue_;
};

thread_local ThreadQueue this_thread_queue;

// Even a call that only asks for the queue creates it and registers the thread.
MessageQueue* current_queue() { return queue_ended ? nullptr : &this_thread_queue.get(); }

bool post_to_thread(DWORD thread, QueueEntry entry) {
    std::shared_ptr<MessageQueue> queue = queue_of(thread);
    if (!queue) return false;
    // The time stamp is taken when the message is posted, not when it is read.
    entry.msg.time = MessageQueue::now_ms();
    queue->post(std::move(entry));
    return true;
}

// A filter window must belong to the calling thread, because only that thread's queue is read.
bool filter_window_ok(HWND window) {
    if (window == nullptr || window == reinterpret_cast<HWND>(-1)) return true;
    return window_thread(window) == GetCurrentThreadId();
}

}  // namespace

void drop_posted_to(HWND window, DWORD thread) {
    if (std::shared_ptr<MessageQueue> queue = queue_of(thread)) queue->drop_posted_to(window);
}

// On the calling thread, fn runs at once; otherwise it is queued and this returns without waiting.
// When the target has no queue, fn is not run.
void run_on_thread(DWORD thread, std::function<void()> fn) {
    if (thread == GetCurrentThreadId()) {
        fn();
    } else {
        pal_post_task(thread, std::move(fn));
    }
}

}  // namespace pal

// The first call also creates the thread's queue. After the queue has ended, the kernel id is
// returned instead, which is the same value.
DWORD GetCurrentThreadId() {
    pal::MessageQueue* queue = pal::current_queue();
    return queue ? queue->thread() : pal::kernel_thread_id();
}

// Returns -1 on bad arguments, FALSE when WM_QUIT is taken, and TRUE otherwise, blocking until one
// of these happens.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!pal::filter_window_ok(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    pal::MessageQueue* queue = pal::current_queue();
    if (queue == nullptr) {
        // The thread is ending: no loop may go on.
        *msg = MSG{};
        msg->message = WM_QUIT;
        return FALSE;
    }
    // With wait set, take only returns once it holds a message, so msg is always filled in.
    queue->take(msg, window, filter_min, filter_max, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Never blocks; on a thread whose queue has ended, it reports nothing.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    if (msg == nullptr || !pal::filter_window_ok(window)) {
        SetLastError(msg == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    pal::MessageQueue* queue = pal::current_queue();
    return queue != nullptr && queue->take(msg, window, filter_min, filter_max,
                                           (remove & PM_REMOVE) != 0, false)
               ? TRUE
               : FALSE;
}

// No character messages are generated; this only reports whether the message is a key message.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    // Thread messages have no window procedure, so they are not dispatched.
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    if (pal::window_thread(msg->hwnd) != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return pal::call_window_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A null window posts a thread message to the caller. A window thread of 0 means the handle is
    // not known.
    DWORD thread = window == nullptr ? GetCurrentThreadId() : pal::window_thread(window);
    pal::QueueEntry entry;
    entry.msg.hwnd = window;
    entry.msg.message = message;
    entry.msg.wParam = wparam;
    entry.msg.lParam = lparam;
    if (thread == 0 || !pal::post_to_thread(thread, std::move(entry))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
    pal::QueueEntry entry;
    entry.msg.message = message;
    entry.msg.wParam = wparam;
    entry.msg.lParam = lparam;
    if (!pal::post_to_thread(thread_id, std::move(entry))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

// Does nothing once the thread's queue has ended.
void PostQuitMessage(int exit_code) {
    if (pal::MessageQueue* queue = pal::current_queue()) queue->post_quit(exit_code);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD thread = pal::window_thread(window);
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A window on another thread is refused with ERROR_ACCESS_DENIED; the call is not carried
    // across threads.
    if (thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return pal::call_window_proc(window, message, wparam, lparam);
}

bool pal_post_task(DWORD thread_id, std::function<void()> task) {
    // An empty function is refused, because an entry with no task would be taken for a message.
    if (!task) return false;
    pal::QueueEntry entry;
    entry.task = std::move(task);
    return pal::post_to_thread(thread_id, std::move(entry));
}
