// The thread rules of the CEF stand-in stop a debug build where they are broken, and only there.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "port/cef/src/thread_checks.h"

namespace {

using cef_port::CheckedMutex;
using cef_port::ThreadBound;

struct State {
    int value = 0;
};

TEST(ThreadChecksDeathTest, StateBoundToAThreadIsRefusedToOthers) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ThreadBound<State> state;
    state->value = 1;
    EXPECT_DEBUG_DEATH(std::thread([&] { state->value = 2; }).join(), "another thread");
}

TEST(ThreadChecksDeathTest, GuardedStateIsRefusedWithoutItsLock) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    CheckedMutex mutex;
    {
        std::lock_guard<CheckedMutex> lock(mutex);
        mutex.AssertHeld();
    }
    EXPECT_DEBUG_DEATH(mutex.AssertHeld(), "lock not held");
    // Held by another thread is not held by this one.
    std::promise<void> held, checked;
    std::thread other([&] {
        std::lock_guard<CheckedMutex> lock(mutex);
        held.set_value();
        checked.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_DEBUG_DEATH(mutex.AssertHeld(), "lock not held");
    checked.set_value();
    other.join();
}

}  // namespace
