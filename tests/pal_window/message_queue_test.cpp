// Message queues: who gets what, in which order, and what ends a loop.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/pal_window/recording_window.h"

namespace {

// A thread that makes a window and runs its loop until WM_QUIT, for posting to from outside.
class LoopThread {
public:
    // Blocks until the new thread has made its window, so window() and thread_id() are valid once
    // it returns.
    explicit LoopThread(Recorder* recorder) {
        thread_ = std::thread([this, recorder] {
            HWND w = make_window(recorder, WS_POPUP, 0, 0, 10, 10);
            {
                // window_ is written on the loop thread and read in the wait's predicate, so both
                // sides hold the mutex.
                std::lock_guard<std::mutex> lock(mutex_);
                window_ = w;
                thread_id_ = GetCurrentThreadId();
            }
            ready_.notify_all();
            // Kept for join(); the tests expect the WM_QUIT's wParam here.
            exit_code_ = run_loop();
        });
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a notify that comes before the wait and any spurious wakeup.
        ready_.wait(lock, [this] { return window_ != nullptr; });
    }
    ~LoopThread() {
        // Not joinable after join(); otherwise a WM_QUIT to the window ends the loop so the join
        // can return.
        if (thread_.joinable()) {
            PostMessageA(window_, WM_QUIT, 0, 0);
            thread_.join();
        }
    }
    HWND window() const { return window_; }
    DWORD thread_id() const { return thread_id_; }
    WPARAM join() {
        // exit_code_ is read only after the join, so it needs no lock.
        thread_.join();
        return exit_code_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
    WPARAM exit_code_ = 0;
    std::thread thread_;
};

TEST(MessageQueue, PostsFromManyThreadsArriveOnTheOwnerThreadEachInOrder) {
    Recorder recorder;
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(w, nullptr);
    recorder.clear();
    // 4 senders posting 2000 each make 8000 posts, interleaved in any way.
    const int senders = 4, each = 2000;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([w, s] {
            for (int i = 0; i < each; ++i) {
                // A failing ASSERT here returns only from this lambda, not from the test.
                ASSERT_TRUE(PostMessageA(w, WM_USER + s, static_cast<WPARAM>(i), 0));
            }
        });
    }
    // The loop runs while the senders post; the last sender's WM_QUIT ends it.
    std::thread closer([&] {
        for (auto& t : threads) t.join();
        // Posted after every sender has been joined, so the quit is behind all 8000 messages; its
        // 42 becomes run_loop's result.
        PostMessageA(w, WM_QUIT, 42, 0);
    });
    EXPECT_EQ(run_loop(), 42u);
    closer.join();

    // Grouping by message, one per sender, checks order within each sender; order across senders
    // is free.
    std::map<UINT, std::vector<WPARAM>> by_sender;
    for (const Seen& seen : recorder.all()) {
        EXPECT_EQ(seen.thread, GetCurrentThreadId());
        by_sender[seen.message].push_back(seen.wparam);
    }
    ASSERT_EQ(by_sender.size(), static_cast<size_t>(senders));
    for (const auto& sender : by_sender) {
        ASSERT_EQ(sender.second.size(), static_cast<size_t>(each));
        for (int i = 0; i < each; ++i) EXPECT_EQ(sender.second[i], static_cast<WPARAM>(i));
    }
    DestroyWindow(w);
}

TEST(MessageQueue, PostQuitMessageEndsOnlyTheCallersLoop) {
    Recorder theirs;
    std::atomic<bool> handled{false};
    theirs.react = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_USER + 1) handled = true;
        return false;
    };
    LoopThread other(&theirs);
    Recorder mine;
    HWND w = make_window(&mine, WS_POPUP, 0, 0, 10, 10);

    // Queued on this thread only; the other thread's loop must not see it.
    PostQuitMessage(7);
    EXPECT_EQ(run_loop(), 7u);

    // The other loop still runs: a message posted now is handled there.
    ASSERT_TRUE(PostMessageA(other.window(), WM_USER + 1, 0, 0));
    // Posted after WM_USER + 1, so the other loop handles that message before it ends.
    ASSERT_TRUE(PostMessageA(other.window(), WM_QUIT, 9, 0));
    EXPECT_EQ(other.join(), 9u);
    EXPECT_TRUE(handled);
    DestroyWindow(w);
}

TEST(MessageQueue, QuitComesAfterWhatWasPostedBeforeAndOnlyOnce) {
    Recorder recorder;
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    PostMessageA(w, WM_USER, 1, 0);
    // The quit is queued between the two posts, yet the test expects it only after both.
    PostQuitMessage(3);
    PostMessageA(w, WM_USER, 2, 0);

    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // Once handed out, the quit does not come again.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(w);
}

TEST(MessageQueue, QuitPostedToAWindowEndsThatWindowsLoop) {
    Recorder recorder;
    LoopThread other(&recorder);
    // From a third thread, as the IO thread does on "exit".
    std::thread([&] { EXPECT_TRUE(PostMessageA(other.window(), WM_QUIT, 0, 0)); }).join();
    EXPECT_EQ(other.join(), 0u);
}

TEST(MessageQueue, SendMessageCallsTheProcedureAtOnceOnItsOwnThreadOnly) {
    Recorder recorder;
    // Doubles wParam, so the send of 21 must return 42.
    recorder.react = [](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
        if (message != WM_USER) return false;
        *result = static_cast<LRESULT>(wparam * 2);
        return true;
    };
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    recorder.clear();
    EXPECT_EQ(SendMessageA(w, WM_USER, 21, 0), 42);
    EXPECT_EQ(recorder.messages(), std::vector<UINT>{WM_USER});
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing went through the queue";

    LRESULT across = -1;
    DWORD error = 0;
    std::thread([&] {
        // A send from a thread other than the window's fails with 0 and ERROR_ACCESS_DENIED
        // instead of running the procedure.
        across = SendMessageA(w, WM_USER, 1, 0);
        error = GetLastError();
    }).join();
    EXPECT_EQ(across, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(recorder.messages().size(), 1u) << "the procedure never ran on the other thread";
    DestroyWindow(w);
}

TEST(MessageQueue, PostingToAWindowThatIsNoMoreFails) {
    Recorder recorder;
    HWND destroyed = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    DestroyWindow(destroyed);
    HWND ended_thread = nullptr;
    std::thread([&] { ended_thread = make_window(&recorder, WS_POPUP, 0, 0, 10, 10); }).join();
    const struct {
        const char* name;
        HWND window;
    } cases[] = {
        {"never made", reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777))},
        {"destroyed", destroyed},
        {"its thread ended", ended_thread},
    };
    for (const auto& c : cases) {
        // Cleared so the error checked below is the one this post sets.
        SetLastError(0);
        EXPECT_FALSE(PostMessageA(c.window, WM_USER, 0, 0)) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.name;
        EXPECT_FALSE(IsWindow(c.window)) << c.name;
    }
}

TEST(MessageQueue, DestroyingAWindowDropsItsPostedMessagesButNotAQuit) {
    Recorder recorder;
    HWND keep = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    HWND gone = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    PostMessageA(gone, WM_USER, 1, 0);
    PostMessageA(keep, WM_USER, 2, 0);
    // A quit posted to the window that is about to go must outlive its destruction.
    PostMessageA(gone, WM_QUIT, 5, 0);
    DestroyWindow(gone);

    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, keep);
    EXPECT_EQ(msg.wParam, 2u);
    // The quit comes after keep's message, while gone's WM_USER 1 was dropped.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 5u);
    DestroyWindow(keep);
}

TEST(MessageQueue, ThreadMessagesReachOnlyLiveQueues) {
    DWORD ended = 0;
    // The id of a thread that has already ended.
    std::thread([&] { ended = GetCurrentThreadId(); }).join();
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(ended, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));

    DWORD me = GetCurrentThreadId();
    // Thread messages carry no window, and wParam and lParam arrive as posted.
    std::thread([me] { EXPECT_TRUE(PostThreadMessageA(me, WM_USER + 3, 4, 5)); }).join();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(msg.lParam, 5);
}

TEST(MessageQueue, TasksRunInTheLoopInTurnAndAreNeverHandedOut) {
    Recorder recorder;
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    DWORD me = GetCurrentThreadId();
    std::vector<std::string> order;  // touched on this thread only
    std::thread([&] {
        PostMessageA(w, WM_USER, 1, 0);
        // Posted between two messages, the task runs in its place in the queue.
        EXPECT_TRUE(pal_post_task(me, [&] {
            EXPECT_EQ(GetCurrentThreadId(), me);
            order.push_back("task");
        }));
        PostMessageA(w, WM_USER, 3, 0);
        PostMessageA(w, WM_QUIT, 0, 0);
    }).join();

    MSG msg;
    // GetMessageA runs the task itself and hands out only the two WM_USER messages.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
        order.push_back("message " + std::to_string(msg.wParam));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"message 1", "task", "message 3"}));

    DWORD ended = 0;
    std::thread([&] { ended = GetCurrentThreadId(); }).join();
    bool ran = false;
    // An ended thread refuses the task, and the task never runs.
    EXPECT_FALSE(pal_post_task(ended, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    DestroyWindow(w);
}

TEST(MessageQueue, TasksRunWhateverThePeekFilter) {
    DWORD me = GetCurrentThreadId();
    int ran = 0;
    pal_post_task(me, [&] { ++ran; });
    MSG msg;
    // The filter window -1 and the range match nothing queued, yet the pending task still runs
    // inside the peek.
    EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(ran, 1);
}

TEST(MessageQueue, PeekLeavesOrTakesAndFilters) {
    Recorder recorder;
    HWND a = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    HWND b = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0);

    MSG msg;
    // PM_NOREMOVE leaves the first message, so it is still there for the range peek below.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1)) << "left in place";
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2)) << "by window";
    // Filter window -1 takes only messages posted with no window.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3)) << "thread messages only";
    // Only WM_USER + 1 is left, below the range, so nothing matches.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE)) << "by range";
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(MessageQueue, AFilterWindowOfAnotherThreadIsAnError) {
    Recorder recorder;
    LoopThread other(&recorder);
    MSG msg;
    SetLastError(0);
    // A filter window owned by another thread gives -1 and ERROR_INVALID_WINDOW_HANDLE instead of
    // a wait.
    EXPECT_EQ(GetMessageA(&msg, other.window(), 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MessageQueue, AThreadsWindowsEndWithIt) {
    Recorder recorder;
    HWND w = nullptr;
    std::thread([&] { w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10); }).join();
    // The window was made on a thread that has since ended, so it is gone.
    EXPECT_FALSE(IsWindow(w));
    RECT r;
    EXPECT_FALSE(GetWindowRect(w, &r));
}

}  // namespace
