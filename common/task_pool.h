// The engine's pool of worker threads: Tasks run first in, first out, from a queue without limit,
// and the pool's destruction waits for every queued Task before it stops and joins its workers.
//
// The pool is put together from policies: the scheduler (the queue), the size policy (how many
// workers, and the replacement of a dead one) and the shutdown policy (what destruction waits
// for). The engine uses one composition, task_pool_type.
//
// A Task must not let an exception escape. If one does, the worker's guard counts the worker out
// and a new worker takes its place at once; the exception itself is caught at the top of the dead
// worker's thread and written to the debugger output, and that thread ends. The engine goes on:
// a faulty request must not end the process, and the Task that threw is simply over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "common/debug_print.h"

namespace threadpool {

// The queue: unbounded, so push always succeeds.
template <typename Task>
class fifo_scheduler {
public:
    typedef Task task_type;

    bool push(const Task& task) {
        queue_.push_back(task);
        return true;
    }
    const Task& top() const { return queue_.front(); }
    void pop() { queue_.pop_front(); }
    size_t size() const { return queue_.size(); }
    bool empty() const { return queue_.empty(); }
    void clear() { queue_.clear(); }

private:
    std::deque<Task> queue_;
};

// A fixed number of workers; a worker that dies is replaced.
template <typename Core>
class static_size {
public:
    explicit static_size(Core& core) : core_(core) {}

    // The start step: the first set_target_size, whose result nobody looks at.
    static void init(Core& core, size_t worker_count) {
        core.set_target_size(static_cast<uint32_t>(worker_count));
    }

    // worker_count: the workers left after the dead one was counted out.
    void on_worker_died(uint32_t worker_count) { core_.set_target_size(worker_count + 1); }

private:
    Core& core_;
};

// Destruction waits until every queued Task has run, then stops and joins the workers.
template <typename Core>
class wait_for_all_tasks {
public:
    static void close_pool(Core& core) {
        core.wait_until_idle();
        core.stop_workers(true);
    }
};

// Calls its callable when it goes out of scope still armed: a worker's loop left by an exception.
class exit_guard {
public:
    explicit exit_guard(const boost::function0<void>& on_exit) : on_exit_(on_exit) {}
    ~exit_guard() {
        if (active_ && !on_exit_.empty()) on_exit_();
    }
    exit_guard(const exit_guard&) = delete;
    exit_guard& operator=(const exit_guard&) = delete;
    void disable() { active_ = false; }

private:
    boost::function0<void> on_exit_;
    bool active_ = true;
};

// The core with its monitor held for as long as this object lives.
template <typename Core>
class locked_core {
public:
    explicit locked_core(Core& core) : core_(core), lock_(core.monitor_) {}
    Core* operator->() const { return &core_; }
    Core& get() const { return core_; }

private:
    Core& core_;
    boost::lock_guard<boost::recursive_mutex> lock_;
};

namespace detail {

template <typename Core>
class worker_thread : public boost::enable_shared_from_this<worker_thread<Core>> {
public:
    explicit worker_thread(const boost::shared_ptr<Core>& pool) : pool_(pool) {}

    // Called with the core's monitor held, so the new thread cannot look at the pool (nor at
    // thread_) before the caller has counted it in. Throws boost::thread_resource_error.
    static void start_worker(const boost::shared_ptr<Core>& pool) {
        boost::shared_ptr<worker_thread> worker = boost::make_shared<worker_thread>(pool);
        worker->thread_ =
            boost::make_shared<boost::thread>(boost::bind(&worker_thread::thread_main, worker));
    }

    void run_tasks() {
        exit_guard guard(boost::bind(&worker_thread::report_death, this));
        while (pool_->take_and_run_task()) {
        }
        guard.disable();
        pool_->on_worker_left(this->shared_from_this());
    }

    void report_death() { pool_->on_worker_died(this->shared_from_this()); }

    void join_thread() { thread_->join(); }

    // For a worker that nobody will join: its thread's resources go when the thread ends, and
    // with them the thread's reference to this worker.
    void detach_thread() { thread_->detach(); }

private:
    static void thread_main(boost::shared_ptr<worker_thread> self) {
        try {
            self->run_tasks();
        } catch (const std::exception& e) {
            debug_print("task_pool: a task ended with an exception: %s\n", e.what());
        } catch (...) {
            debug_print("task_pool: a task ended with an exception\n");
        }
    }

    boost::shared_ptr<Core> pool_;
    boost::shared_ptr<boost::thread> thread_;
};

template <typename Task, template <typename> class SchedulingPolicy,
          template <typename> class SizePolicy, template <typename> class ShutdownPolicy>
class pool_core : public boost::enable_shared_from_this<
                      pool_core<Task, SchedulingPolicy, SizePolicy, ShutdownPolicy>> {
public:
    typedef Task task_type;
    typedef pool_core<Task, SchedulingPolicy, SizePolicy, ShutdownPolicy> core_type;
    typedef worker_thread<core_type> worker_type;
    typedef SchedulingPolicy<task_type> scheduler_type;
    typedef SizePolicy<core_type> size_policy_type;
    typedef ShutdownPolicy<core_type> shutdown_policy_type;

    pool_core() : size_policy_(std::make_unique<size_policy_type>(*this)) { scheduler_.clear(); }
    pool_core(const pool_core&) = delete;
    pool_core& operator=(const pool_core&) = delete;

    bool add_task(const task_type& task) {
        // The stop flag is not looked at: a Task queued after the stop stays queued, unrun.
        locked_core<core_type> locked(*this);
        scheduler_.push(task);
        task_or_stop_.notify_one();
        return true;
    }

    // false: the calling worker must leave.
    bool take_and_run_task() {
        task_type task;
        {
            boost::unique_lock<boost::recursive_mutex> lock(monitor_);
            if (worker_count_ > target_worker_count_) return false;
            while (scheduler_.empty()) {
                if (worker_count_ > target_worker_count_) return false;
                --active_worker_count_;
                idle_or_left_.notify_all();
                task_or_stop_.wait(lock);
                ++active_worker_count_;
            }
            task = scheduler_.top();
            scheduler_.pop();
        }
        if (task) task();
        return true;
    }

    bool set_target_size(uint32_t worker_count) {
        locked_core<core_type> locked(*this);
        if (stop_) return false;
        target_worker_count_ = worker_count;
        if (worker_count_ > target_worker_count_) {
            task_or_stop_.notify_all();
            return true;
        }
        while (worker_count_ < target_worker_count_) {
            try {
                worker_type::start_worker(this->shared_from_this());
            } catch (const boost::thread_resource_error&) {
                return false;
            }
            ++worker_count_;
            ++active_worker_count_;
        }
        return true;
    }

    void wait_until_idle() {
        boost::unique_lock<boost::recursive_mutex> lock(monitor_);
        // With no worker at all nothing could ever empty the queue: waiting would hold the
        // process forever at exit, so the queued Tasks are given up instead.
        while ((active_worker_count_ != 0 || !scheduler_.empty()) && worker_count_ != 0)
            idle_or_left_.wait(lock);
    }

    void stop_workers(bool join_all) {
        boost::unique_lock<boost::recursive_mutex> lock(monitor_);
        stop_ = true;
        target_worker_count_ = 0;
        task_or_stop_.notify_all();
        if (join_all) {
            while (worker_count_ != 0) idle_or_left_.wait(lock);
            // A leaving worker released the monitor before it was counted out, so joining while
            // holding it cannot wait on us.
            for (const boost::shared_ptr<worker_type>& worker : finished_workers_)
                worker->join_thread();
            finished_workers_.clear();
        }
    }

    void close_pool() { shutdown_policy_type::close_pool(*this); }

    void on_worker_left(const boost::shared_ptr<worker_type>& worker) {
        locked_core<core_type> locked(*this);
        count_out(worker);
    }

    void on_worker_died(const boost::shared_ptr<worker_type>& worker) {
        locked_core<core_type> locked(*this);
        count_out(worker);
        if (!stop_) size_policy_->on_worker_died(worker_count_);
    }

private:
    friend class locked_core<core_type>;

    void count_out(const boost::shared_ptr<worker_type>& worker) {
        --worker_count_;
        --active_worker_count_;
        idle_or_left_.notify_all();
        if (stop_)
            finished_workers_.push_back(worker);
        else
            worker->detach_thread();
    }

    uint32_t worker_count_ = 0;
    uint32_t target_worker_count_ = 0;
    uint32_t active_worker_count_ = 0;
    scheduler_type scheduler_;
    std::unique_ptr<size_policy_type> size_policy_;
    bool stop_ = false;
    std::vector<boost::shared_ptr<worker_type>> finished_workers_;
    boost::recursive_mutex monitor_;
    boost::condition_variable_any idle_or_left_;
    boost::condition_variable_any task_or_stop_;
};

}  // namespace detail

template <typename Task = boost::function0<void>,
          template <typename> class SchedulingPolicy = fifo_scheduler,
          template <typename> class SizePolicy = static_size,
          template <typename> class ShutdownPolicy = wait_for_all_tasks>
class worker_pool {
public:
    typedef Task task_type;
    typedef detail::pool_core<Task, SchedulingPolicy, SizePolicy, ShutdownPolicy> core_type;

    explicit worker_pool(size_t worker_count)
        : core_(boost::make_shared<core_type>()),
          shutdown_controller_(static_cast<void*>(nullptr),
                               boost::bind(&core_type::close_pool, core_)) {
        SizePolicy<core_type>::init(*core_, worker_count);
    }
    // Members go in reverse order: the shutdown controller first (which waits for the Tasks and
    // joins the workers), then the pool's reference to the core.
    ~worker_pool() = default;
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    bool add_task(const task_type& task) { return core_->add_task(task); }

private:
    boost::shared_ptr<core_type> core_;
    boost::shared_ptr<void> shutdown_controller_;
};

}  // namespace threadpool

typedef threadpool::worker_pool<boost::function0<void>, threadpool::fifo_scheduler,
                                threadpool::static_size, threadpool::wait_for_all_tasks>
    task_pool_type;

// The engine's one pool, defined with the engine's other process-wide objects.
extern task_pool_type task_pool;
