#include "common/task_pool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <pal/process.h>
#include <pal/sync.h>

namespace {

using namespace std::chrono_literals;

// What the tasks of one test report, and gates that hold them.
class task_log {
public:
    void started(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(id);
        ++running_;
        if (running_ > most_running_) most_running_ = running_;
        changed_.notify_all();
    }
    void finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        ++finished_;
        changed_.notify_all();
    }
    void open_gate(int gate) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_gates_.push_back(gate);
        changed_.notify_all();
    }
    void wait_for_gate(int gate) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            return std::find(open_gates_.begin(), open_gates_.end(), gate) != open_gates_.end();
        });
    }
    // Waits until count tasks have started; false when that does not happen within limit.
    bool wait_for_started(size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return order_.size() >= count; });
    }
    std::vector<int> order() {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_;
    }
    int most_running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_running_;
    }
    int finished_count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> order_;
    std::vector<int> open_gates_;
    int running_ = 0;
    int most_running_ = 0;
    int finished_ = 0;
};

// A task that reports its start, waits at its gate (-1: none) and reports its end.
boost::function0<void> gated_task(task_log& log, int id, int gate = -1) {
    return [&log, id, gate] {
        log.started(id);
        if (gate >= 0) log.wait_for_gate(gate);
        log.finished();
    };
}

TEST(TaskPool, StartsTasksFirstInFirstOut) {
    task_log log;
    {
        task_pool_type pool(1);
        // The first task holds the only worker until everything else is queued.
        pool.add_task(gated_task(log, 0, 0));
        ASSERT_TRUE(log.wait_for_started(1));
        for (int id = 1; id <= 50; ++id) pool.add_task(gated_task(log, id));
        log.open_gate(0);
    }
    std::vector<int> expected;
    for (int id = 0; id <= 50; ++id) expected.push_back(id);
    EXPECT_EQ(log.order(), expected);
}

TEST(TaskPool, TenRunAtOnceAndTheEleventhWaitsItsTurn) {
    task_log log;
    {
        task_pool_type pool(10);
        for (int id = 0; id < 10; ++id) pool.add_task(gated_task(log, id, id));
        ASSERT_TRUE(log.wait_for_started(10));
        for (int id = 10; id < 14; ++id) pool.add_task(gated_task(log, id));
        EXPECT_FALSE(log.wait_for_started(11, 200ms)) << "an 11th task ran beside 10 busy ones";
        log.open_gate(3);
        ASSERT_TRUE(log.wait_for_started(14));
        for (int gate = 0; gate < 10; ++gate) log.open_gate(gate);
    }
    std::vector<int> order = log.order();
    EXPECT_EQ(std::vector<int>(order.begin() + 10, order.end()),
              (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(log.most_running(), 10);
    EXPECT_EQ(log.finished_count(), 14);
}

TEST(TaskPool, SkipsAnEmptyTask) {
    task_log log;
    // Calling an empty Task would throw; the worker would die and report it on the debugger
    // output (standard error), which is watched here.
    std::fflush(stderr);
    int saved = dup(2);
    std::FILE* trace = std::tmpfile();
    dup2(fileno(trace), 2);
    {
        task_pool_type pool(1);
        EXPECT_TRUE(pool.add_task(boost::function0<void>()));
        pool.add_task(gated_task(log, 7));
    }
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(std::ftell(trace), 0L) << "a worker died on the empty task";
    std::fclose(trace);
    EXPECT_EQ(log.order(), std::vector<int>{7});
}

TEST(TaskPool, DestructionWaitsForRunningAndQueuedTasks) {
    task_log log;
    {
        task_pool_type pool(2);
        for (int id = 0; id < 6; ++id)
            pool.add_task([&log, id] {
                log.started(id);
                Sleep(30);
                log.finished();
            });
    }
    EXPECT_EQ(log.finished_count(), 6);
}

TEST(TaskPool, AnEscapingExceptionCostsOnlyItsTask) {
    task_log log;
    {
        task_pool_type pool(2);
        pool.add_task([] { throw std::runtime_error("download failed"); });
        pool.add_task([] { throw 42; });
        // Both workers died once; their replacements must serve, two at a time.
        pool.add_task(gated_task(log, 0, 0));
        pool.add_task(gated_task(log, 1, 1));
        EXPECT_TRUE(log.wait_for_started(2)) << "the dead workers were not replaced";
        log.open_gate(0);
        log.open_gate(1);
        for (int id = 2; id < 20; ++id) pool.add_task(gated_task(log, id));
    }
    EXPECT_EQ(log.finished_count(), 20);
}

typedef task_pool_type::core_type core_type;

TEST(TaskPoolCore, StoppedCoreRunsNothingAndRefusesToGrow) {
    task_log log;
    boost::shared_ptr<core_type> core = boost::make_shared<core_type>();
    threadpool::static_size<core_type>::init(*core, 3);
    core->stop_workers(true);
    EXPECT_TRUE(core->add_task(gated_task(log, 1)));
    EXPECT_FALSE(core->set_target_size(5));
    Sleep(100);
    EXPECT_TRUE(log.order().empty());
}

TEST(TaskPoolCore, IdleWaitDoesNotHangWithoutWorkers) {
    task_log log;
    boost::shared_ptr<core_type> core = boost::make_shared<core_type>();
    core->add_task(gated_task(log, 1));
    core->wait_until_idle();  // returns: nothing could ever run the task
    core->stop_workers(true);
    EXPECT_TRUE(log.order().empty());
}

// Runs the exit program to its end; false when it does not end.
bool run_pool_program(std::string line) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ended;
}

// The engine's situation: a process whose main returns while Tasks still run or wait must end
// only after they have finished.
TEST(TaskPoolProcess, ExitWaitsForQueuedTasks) {
    namespace fs = boost::filesystem;
    fs::path marks = fs::temp_directory_path() / fs::unique_path("pool-%%%%%%.txt");
    ASSERT_TRUE(run_pool_program(std::string(POOL_EXIT_PROGRAM) + " " + marks.string()));
    std::ifstream in(marks.string());
    std::string content((std::istreambuf_iterator<char>(in)), {});
    fs::remove(marks);
    EXPECT_EQ(content, "begin\ndone 0\ndone 1\ndone 2\n");
}

// A process that queues nothing (a browser sub-process) stops and joins its idle workers.
TEST(TaskPoolProcess, IdleProcessEndsAtOnce) { EXPECT_TRUE(run_pool_program(POOL_EXIT_PROGRAM)); }

}  // namespace
