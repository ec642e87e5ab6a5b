// The "win32" module in this process: function matching, the version and "exit".
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "engine/api/api_sdk.h"

namespace {

// Calls the module directly under "win32", skipping the local_api entry. The parse result is
// ignored, so requests here must be valid JSON.
std::string call(api_sdk& sdk, const std::string& func, const std::string& request = "{}") {
    Json::Value params;
    Json::Reader().parse(request, params);
    return sdk.call("win32", func, params);
}

class FuncMatchTest : public ::testing::TestWithParam<const char*> {};

// Names are matched by their exact bytes: a change of case, a blank at either end, a trailing
// newline or a near spelling all give "func not match".
TEST_P(FuncMatchTest, OnlyTheExactNameMatches) {
    api_sdk sdk;
    EXPECT_EQ("{\"status\":\"func not match\"}", call(sdk, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, FuncMatchTest,
                         ::testing::Values("Exit", "EXIT", "exit ", " exit", "down", "version",
                                           "engine_version\n", "web-path"));

// The expected reply ends in a line feed, and the comparison includes it.
TEST(Win32ModuleTest, EngineVersionIsFixedJsonWithLineFeed) {
    api_sdk sdk;
    EXPECT_EQ("{\"status\":\"success\",\"version\":\"2.0.0.3\"}\n", call(sdk, "engine_version"));
}

struct refused_case {
    const char* func;
    const char* request;
    const char* reply;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.func; }

class RefusedMemberTest : public ::testing::TestWithParam<refused_case> {};

// A member of a type the function cannot use is answered, never thrown at the caller.
TEST_P(RefusedMemberTest, AnswersClearly) {
    api_sdk sdk;
    std::string reply;
    ASSERT_NO_THROW(reply = call(sdk, GetParam().func, GetParam().request));
    EXPECT_EQ(GetParam().reply, reply);
}

// Each row gives a member of the wrong type, or in unzip's second row a text holding a NUL and a
// switch, and expects that member to be named in the reply. For is_restart, text and arrays are
// refused, while 0 and 1 are accepted elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Members, RefusedMemberTest,
    ::testing::Values(
        refused_case{"print", R"({"src":["<p>"]})", "{\"status\":\"unvalid params, except src\"}"},
        refused_case{"print", R"({"src":{}})", "{\"status\":\"unvalid params, except src\"}"},
        refused_case{"unzip", R"({"file":["a.zip"]})",
                     "{\"status\":\"unvalid params, except file\"}"},
        refused_case{"unzip", R"({"file":"tmp/a.zip\u0000 -o/"})",
                     "{\"status\":\"unvalid params, except file\"}"},
        refused_case{"uploader_engine", R"({"is_restart":"yes"})",
                     "{\"status\":\"unvalid params, except is_restart\"}"},
        refused_case{"uploader_engine", R"({"is_restart":[true]})",
                     "{\"status\":\"unvalid params, except is_restart\"}"}));

// A window of this thread that counts what reaches its procedure.
class ExitTest : public ::testing::Test {
protected:
    // Every message goes to the default procedure; the test checks thread queues, not this
    // procedure.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        return DefWindowProcA(window, message, wparam, lparam);
    }
    void SetUp() override {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &procedure;
        wc.lpszClassName = "exit_test";
        // In a later test the class already exists, so this call fails while the class stays
        // usable, and the result is not checked.
        RegisterClassExA(&wc);
        // The window is created on the test's thread, so that thread owns its message queue.
        window = CreateWindowExA(0, "exit_test", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = nullptr;
};

TEST_F(ExitTest, EndsTheMainWindowsLoopFromTheRequestThread) {
    api_sdk sdk;
    // set_window tells exit which window's loop to end.
    sdk.set_window(window);
    std::string reply;
    bool request_thread_quit = false;
    // exit is called from another thread, as a request thread would call it.
    std::thread io([&] {
        reply = call(sdk, "exit");
        // The request thread's own quit lands in its own queue.
        MSG msg;
        // PeekMessageA does not wait, so the thread returns even if no quit was posted to it.
        request_thread_quit =
            PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_QUIT;
    });
    io.join();
    EXPECT_EQ("{\"status\":\"ok\"}", reply);
    EXPECT_TRUE(request_thread_quit);
    MSG msg;
    // GetMessageA returns 0 only for WM_QUIT, which shows that a quit also reached the window's
    // thread.
    EXPECT_EQ(0, GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
}

}  // namespace
