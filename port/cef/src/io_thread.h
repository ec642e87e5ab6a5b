// CEF's IO thread: runs resource-request work one task at a time, in the order posted, so a
// slow handler holds up later requests as it did in CEF.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cef_port {

class IoThread {
public:
    IoThread();
    // Runs the tasks already posted, then ends the thread.
    ~IoThread();
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // Safe from any thread; false (task dropped) once stopping.
    bool Post(std::function<void()> task);
    void Stop();
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace cef_port
