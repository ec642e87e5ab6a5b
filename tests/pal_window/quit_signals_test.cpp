#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Runs the calling thread's loop to its end and leaves with 7, so that an orderly end of the
// loop is told apart from death by the signal.
void run_loop_then_exit() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    _exit(7);
}

TEST(QuitSignals, FirstSignalEndsTheLoopInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                pal_quit_on_signals(GetCurrentThreadId());
                kill(getpid(), signo);
                run_loop_then_exit();
            },
            testing::ExitedWithCode(7), "")
            << "signal " << signo;
    }
}

TEST(QuitSignals, SecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pal_quit_on_signals(GetCurrentThreadId());
            kill(getpid(), SIGTERM);
            kill(getpid(), SIGTERM);
            // A loop that never comes back: only the second signal can end this.
            for (;;) pause();
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
