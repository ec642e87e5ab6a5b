/*
 * Runs posted tasks one at a time on its own worker thread, in the order posted. Post and Stop
 * share the queue and the stopping flag under mutex_, and the condition variable wakes Run
 * whenever either changes.
 */
#include "port/cef/src/io_thread.h"

namespace cef_port {

IoThread::IoThread() {
    thread_ = std::thread([this] { Run(); });
}

IoThread::~IoThread() { Stop(); }

bool IoThread::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void IoThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable() && !IsCurrent()) thread_.join();
}

void IoThread::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Only an empty queue ends the loop, so tasks posted before Stop still run before the
            // thread exits.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace cef_port
