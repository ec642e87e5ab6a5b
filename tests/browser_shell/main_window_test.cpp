/*
 * Checks the engine's main window: create_main_window, the window procedures of the main and
 * debug_tools classes, and how the main window routes messages to the main browser. The fixture
 * fills the shared globals those functions read (main_class_name, config's window_info,
 * settings_map's url and domain, browser_manager, browser_ready) and clears them in TearDown so no
 * test sees another's values. Creation opens the start page as the manager's only tab, whose owner
 * is the window under test. bind_browser then reports a browser on a child window the way CEF
 * would, which makes it the main browser and posts MSG_BROWSER_CREATED; tests that need
 * browser_ready set must pump that message first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/cef/browser_manager.h"
#include "engine/cef/client_app.h"
#include "engine/cef/client_handler.h"
#include "engine/config.h"
#include "engine/main_window.h"
#include "engine/settings.h"
#include "engine/window_messages.h"
#include "tests/browser_shell/fake_cef.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class name is set before registration, because create_main_window creates its window
        // by this name; a later test swaps it for an unregistered name to make creation fail.
        std::strcpy(main_class_name, "QUARNEL");
        register_main_class(GetModuleHandleA(nullptr));
        register_debug_tools_class(GetModuleHandleA(nullptr));
        manager = std::make_unique<BrowserManager>(GetModuleHandleA(nullptr));
        browser_manager = manager.get();
        // Starts each test with no browser ready, so resizing on maximise stays off until a
        // MSG_BROWSER_CREATED is handled.
        browser_ready = 0;
        config = Json::Value(Json::objectValue);
        config["window_info"]["title"] = "demo";
        config["window_info"]["cx"] = 400;
        config["window_info"]["cy"] = 300;
        settings_map["url"] = "http://app/local_static/index.html";
        settings_map["domain"] = "http://app/";
    }

    void TearDown() override {
        if (window && IsWindow(window)) {
            DestroyWindow(window);
        }
        // Drains anything left queued, such as a WM_QUIT or a browser notice, so it cannot reach
        // the next test.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        manager->CloseAll();
        browser_manager = nullptr;
        config = Json::Value();
        settings_map.clear();
    }

    // Creates the main window; the manager's only tab is then its start page.
    HWND create() {
        EXPECT_TRUE(create_main_window(GetModuleHandleA(nullptr), SW_SHOW));
        EXPECT_EQ(manager->Tabs().size(), 1u);
        // The window is taken from the tab's owner, since create_main_window reports only success.
        window = manager->Tabs().empty() ? nullptr : manager->Tabs()[0].owner;
        return window;
    }

    // A fake browser bound to the main tab as CEF would report it, and taken as main browser.
    CefRefPtr<FakeBrowser> bind_browser() {
        CefRefPtr<FakeBrowser> browser =
            new FakeBrowser(make_child_window(window, 3, 4, 10, 10), "http://app/index.html");
        manager->Handler()->OnAfterCreated(browser);
        return browser;
    }

    // The work area of the monitor nearest the window, which leaves out the taskbar; centring and
    // full-screen placement are measured against it.
    RECT work_area() {
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
        return info.rcWork;
    }

    std::unique_ptr<BrowserManager> manager;
    HWND window = nullptr;
};

// A window of each class the engine registers, and what it must do: only the main window drags
// by its top strip, and only its end ends the message loop (closing the developer-tools window
// must not end the engine).
struct ClassCase {
    // Class to create the window with.
    const char* class_name;
    // What a point 5 pixels into the client area must hit-test to.
    LRESULT top_strip_hit;
    // Whether closing the window must post WM_QUIT.
    bool closing_quits;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.class_name; }

class WindowClasses : public MainWindowTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(WindowClasses, WindowsBehaveAsTheirClass) {
    window = CreateWindowExA(0, GetParam().class_name, "", WS_POPUP, 10, 10, 300, 200, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    POINT pt = {5, 5};
    ClientToScreen(window, &pt);
    // The hit test writes a trace to stderr; it is captured here only to keep it out of the test
    // output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)),
              GetParam().top_strip_hit);
    testing::internal::GetCapturedStderr();

    // WM_CLOSE must destroy either window; only the main class also posts WM_QUIT.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || msg.message == WM_QUIT;
    }
    EXPECT_EQ(quit, GetParam().closing_quits);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowClasses,
                         ::testing::Values(ClassCase{"QUARNEL", HTCAPTION, true},
                                           ClassCase{"debug_tools", HTCLIENT, false}),
                         [](const auto& info) { return std::string(info.param.class_name); });

TEST_F(MainWindowTest, OpensStartPageWithFixedQueryInMainGroup) {
    settings_map["url"] = "http://app/local_static/index.html?lang=zh";
    create();
    const _TABINFO& tab = manager->Tabs().at(0);
    // The fixed query ?a=1&b=2 is appended to the configured URL as it stands, even after an
    // existing query.
    EXPECT_EQ(tab.openUrl, "http://app/local_static/index.html?lang=zh?a=1&b=2");
    EXPECT_EQ(tab.group, "main");
    // Apart from visibility, the style is exactly popup, border and system menu, with no extended
    // style.
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE),
              static_cast<LONG_PTR>(WS_POPUP | WS_BORDER | WS_SYSMENU));
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE), 0);
    char caption[16] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ(caption, "demo");
    EXPECT_TRUE(IsWindowVisible(window));
}

// A window class that does not exist makes creation fail before any tab is opened.
TEST_F(MainWindowTest, WindowThatCannotBeCreatedOpensNothing) {
    std::strcpy(main_class_name, "no_such_class");
    EXPECT_FALSE(create_main_window(GetModuleHandleA(nullptr), SW_SHOW));
    EXPECT_TRUE(manager->Tabs().empty());
}

struct SizeCase {
    const char* name;
    int cx;
    int cy;
};

// Cases print as their names in test listings.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Centring : public MainWindowTest, public ::testing::WithParamInterface<SizeCase> {};

// The window keeps the configured size and sits with equal margins inside the work area; with 401
// by 301 the spare pixel lands on one side, and 0 by 0 must still be placed without error.
TEST_P(Centring, WindowSitsInTheMiddleOfTheWorkArea) {
    config["window_info"]["cx"] = GetParam().cx;
    config["window_info"]["cy"] = GetParam().cy;
    create();
    RECT rc;
    GetWindowRect(window, &rc);
    const RECT work = work_area();
    EXPECT_EQ(rc.right - rc.left, GetParam().cx);
    EXPECT_EQ(rc.bottom - rc.top, GetParam().cy);
    // Equal margins, give or take the odd pixel.
    EXPECT_LE(std::abs((rc.left - work.left) - (work.right - rc.right)), 1);
    EXPECT_LE(std::abs((rc.top - work.top) - (work.bottom - rc.bottom)), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Centring,
                         ::testing::Values(SizeCase{"Even", 400, 300}, SizeCase{"Odd", 401, 301},
                                           SizeCase{"Empty", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ScreenSizedWindowStartsAtWorkAreaCorner) {
    // -1 for both sizes asks for a screen-sized window.
    config["window_info"]["cx"] = -1;
    config["window_info"]["cy"] = -1;
    create();
    RECT rc;
    GetWindowRect(window, &rc);
    const RECT work = work_area();
    // The size is that of the whole screen, yet the window starts at the work area's top-left
    // corner rather than the screen's.
    EXPECT_EQ(rc.right - rc.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rc.bottom - rc.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(rc.left, work.left);
    EXPECT_EQ(rc.top, work.top);
}

struct HitCase {
    const char* name;
    int x;  // client coordinates; -1 and width mean one past either edge
    int y;
    LRESULT expected;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class CaptionStrip : public MainWindowTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(CaptionStrip, TopRowsDragTheWindow) {
    create();
    RECT client;
    GetClientRect(window, &client);
    // 9999 is replaced by client.right, the first column past the client area's right edge.
    POINT pt = {GetParam().x == 9999 ? client.right : GetParam().x, GetParam().y};
    ClientToScreen(window, &pt);
    testing::internal::CaptureStderr();
    const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hit, GetParam().expected);
    // The trace line containing hitting appears exactly when the point drags the window.
    EXPECT_EQ(trace.find("hitting") != std::string::npos, hit == HTCAPTION);
}

// Rows 0 through 30 drag and row 31 does not; a point on the border above or left of the client
// area does not drag, while the column just past the right edge does.
INSTANTIATE_TEST_SUITE_P(Cases, CaptionStrip,
                         ::testing::Values(HitCase{"TopLeft", 0, 0, HTCAPTION},
                                           HitCase{"Row30", 100, 30, HTCAPTION},
                                           HitCase{"Row31", 100, 31, HTCLIENT},
                                           HitCase{"TopBorder", 100, -1, HTCLIENT},
                                           HitCase{"LeftBorder", -1, 10, HTCLIENT},
                                           HitCase{"OneColumnRight", 9999, 10, HTCAPTION},
                                           HitCase{"Middle", 200, 150, HTCLIENT}),
                         [](const auto& info) { return std::string(info.param.name); });

// MAKELPARAM packs each coordinate into 16 bits, so x = -45 arrives as 0xFFD3; read unsigned it
// would be 65491 and miss the strip, so the hit test must read it signed.
TEST_F(MainWindowTest, NegativeScreenCoordinatesAreSigned) {
    config["window_info"]["cx"] = -1;
    config["window_info"]["cy"] = -1;
    create();
    // Moving the window to (-50, -20) puts the top-left of its client area at negative screen
    // coordinates.
    SetWindowPos(window, nullptr, -50, -20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    POINT pt = {5, 5};
    ClientToScreen(window, &pt);
    ASSERT_LT(pt.x, 0);
    EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTCAPTION);
}

struct DownloadCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* script;
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class DownloadNotice : public MainWindowTest, public ::testing::WithParamInterface<DownloadCase> {};

// The download notice is posted, as it would arrive from elsewhere, so the queue must be pumped
// before the main frame shows the call.
TEST_P(DownloadNotice, BecomesPageCallInMainFrame) {
    create();
    CefRefPtr<FakeBrowser> browser = bind_browser();
    const DownloadCase& c = GetParam();
    PostMessageA(window, c.message, c.wParam, c.lParam);
    pump_messages();
    ASSERT_EQ(browser->frame->scripts.size(), 1u);
    EXPECT_EQ(browser->frame->scripts[0].code, c.script);
    // The domain setting, not the page URL, is used as the script URL.
    EXPECT_EQ(browser->frame->scripts[0].script_url, "http://app/");
}

// wParam is printed unsigned and lParam signed, so all bits set in both gives 4294967295 and -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadNotice,
    ::testing::Values(
        DownloadCase{"Done", MSG_DOWN_COMPLETE, 1, 0, "down_complete(1, 0);"},
        DownloadCase{"Unsuccessful", MSG_DOWN_COMPLETE, 0, -5, "down_complete(0, -5);"},
        DownloadCase{"AllBits", MSG_DOWN_COMPLETE, 0xFFFFFFFFu,
                     static_cast<LPARAM>(static_cast<int32_t>(0xFFFFFFFFu)),
                     "down_complete(4294967295, -1);"},
        DownloadCase{"Progress", MSG_DOWN_PROCESS, 1024, 4096, "down_process(1024, 4096);"}),
    [](const auto& info) { return std::string(info.param.name); });

// The browser is bound but its creation notice is not yet handled, so browser_ready is still 0.
TEST_F(MainWindowTest, MaximiseResizesBrowsersOnlyOnceBrowserIsReady) {
    create();
    CefRefPtr<FakeBrowser> browser = bind_browser();
    // Before the browser is ready, maximising leaves the browser window at its 10-pixel width.
    SendMessageA(window, WM_SIZE, SIZE_MAXIMIZED, 0);
    RECT rc;
    GetClientRect(browser->host->window, &rc);
    EXPECT_EQ(rc.right, 10);

    pump_messages();  // the MSG_BROWSER_CREATED that binding posted
    EXPECT_EQ(browser_ready, 1);
    // A restore never resizes the browser, even once it is ready.
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, 0);
    GetClientRect(browser->host->window, &rc);
    EXPECT_EQ(rc.right, 10);

    // Only a maximise after the browser is ready fits the browser to the main window's client
    // area.
    SendMessageA(window, WM_SIZE, SIZE_MAXIMIZED, 0);
    RECT client;
    GetClientRect(window, &client);
    GetClientRect(browser->host->window, &rc);
    EXPECT_EQ(rc.right, client.right);
    EXPECT_EQ(rc.bottom, client.bottom);
}

TEST_F(MainWindowTest, MaximisingTheWindowFitsTheMainBrowserToIt) {
    create();
    CefRefPtr<FakeBrowser> browser = bind_browser();
    pump_messages();
    // ShowWindow drives the real maximise messages instead of a single WM_SIZE, and the second
    // pump handles anything they posted.
    ShowWindow(window, SW_MAXIMIZE);
    pump_messages();
    RECT client;
    GetClientRect(window, &client);
    RECT rc;
    GetWindowRect(browser->host->window, &rc);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // The browser window must sit at the client area's origin and cover all of it.
    EXPECT_EQ(rc.left, origin.x);
    EXPECT_EQ(rc.top, origin.y);
    EXPECT_EQ(rc.right - rc.left, client.right);
    EXPECT_EQ(rc.bottom - rc.top, client.bottom);
}

// Closing the main window destroys it and posts WM_QUIT, which ends the message loop.
TEST_F(MainWindowTest, ClosingTheWindowEndsTheLoop) {
    create();
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || msg.message == WM_QUIT;
    }
    EXPECT_TRUE(quit);
}

}  // namespace
