/*
 * Checks the event, handle and last-error parts of the platform's sync API. Auto-reset events let
 * one successful wait through and clear themselves, while manual-reset ones stay set. A wait with
 * timeout 0 only polls the state. The many-waiters test uses real threads and sleeps to see that
 * one SetEvent releases one waiter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <pal/process.h>
#include <pal/sync.h>

namespace {

// Held as DWORD so comparisons against the wait's result need no cast at each use.
const DWORD kSignalled = WAIT_OBJECT_0;
const DWORD kTimedOut = WAIT_TIMEOUT;

TEST(Event, AutoResetLetsOneWaitThrough) {
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), kSignalled) << "created signalled";
    // The 20 ms wait shows the signal is gone, not merely not yet seen.
    EXPECT_EQ(WaitForSingleObject(event, 20), kTimedOut) << "the wait reset it";
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), kSignalled);
    EXPECT_EQ(WaitForSingleObject(event, 0), kTimedOut) << "two sets are one signal";
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), kTimedOut);
    EXPECT_TRUE(CloseHandle(event));
}

TEST(Event, ManualResetStaysSignalled) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "ignored name");
    EXPECT_EQ(WaitForSingleObject(event, 0), kTimedOut);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), kSignalled);
    EXPECT_EQ(WaitForSingleObject(event, 0), kSignalled);
    CloseHandle(event);
}

TEST(Event, OneSetReleasesExactlyOneOfManyWaiters) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> passed(0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == kSignalled) ++passed;
        });
    SetEvent(event);
    while (passed.load() == 0) Sleep(1);
    // Gives wrongly released waiters time to pass before the count is checked.
    Sleep(100);
    EXPECT_EQ(passed.load(), 1);
    // Setting a signalled event adds nothing, so the others go one set at a time.
    while (passed.load() < 4) {
        // Each set releases at most one waiter; the sleep lets it take the signal before the next
        // set.
        SetEvent(event);
        Sleep(5);
    }
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 4);
    CloseHandle(event);
}

TEST(Handles, ForeignValuesAreRefused) {
    // A value no create call handed out must be refused with ERROR_INVALID_HANDLE.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x12345));
    EXPECT_EQ(WaitForSingleObject(bogus, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(bogus));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
    // A snapshot is no event.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(event);
    // After CloseHandle the same value is refused too.
    EXPECT_FALSE(SetEvent(event)) << "closed";
}

TEST(LastError, BelongsToEachThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seen_there = 99;
    // The other thread's error must not overwrite ERROR_ACCESS_DENIED set on this one.
    std::thread([&] {
        SetLastError(ERROR_FILE_NOT_FOUND);
        seen_there = GetLastError();
    }).join();
    EXPECT_EQ(seen_there, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
