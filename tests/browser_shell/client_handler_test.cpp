/*
 * Checks how ClientHandler and ClientApp react to CEF callbacks, driven through the recording
 * browser, host, frame and menu classes from fake_cef.h and the BrowserManager with a real main
 * window that ManagerTest sets up. Key tests build a native MSG and pass it to OnKeyEvent, then
 * read back the reloads, developer-tools requests and page scripts the browser recorded. Title,
 * load and creation tests first open a tab with open() so the handler has a manager tab to bind,
 * rename or remove. The remaining tests cover popup refusal, context-menu emptying, which browser
 * counts as main, and the switches ClientApp adds to each process's command line.
 */
#include <gtest/gtest.h>

#include "engine/cef/client_app.h"
#include "engine/main_window.h"
#include "tests/browser_shell/manager_fixture.h"

namespace {

class HandlerTest : public ManagerTest {
protected:
    // The debug_tools class must be registered before any F12 test, because each developer-tools
    // request builds a window of that class.
    void SetUp() override {
        ManagerTest::SetUp();
        handler = manager->Handler();
        register_debug_tools_class(GetModuleHandleA(nullptr));
    }

    // Only message, wParam and lParam are filled, and the CefKeyEvent stays default, so whatever
    // the handler does comes from the native message alone.
    bool key(const CefRefPtr<FakeBrowser>& browser, UINT message, WPARAM wParam, LPARAM lParam) {
        MSG msg = {};
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        return handler->OnKeyEvent(browser, CefKeyEvent(), &msg);
    }

    CefRefPtr<ClientHandler> handler;
};

// ---- Keys -----------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* report;  // null: no report
    // Expected number of Reload calls on the browser.
    int reloads;
    // Expected number of ShowDevTools requests the host recorded.
    size_t dev_tools;
};

// Cases print as their names in test listings.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyRelease : public HandlerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRelease, ActsOnReleasesAndReportsThemToThePage) {
    const KeyCase& c = GetParam();
    CefRefPtr<FakeBrowser> browser = make_browser("http://app/index.html?a=1");
    // Every case returns false, so the key is never swallowed: F5 with Alt (0xE03F0001, context
    // bit 29 set) reloads just as plain F5 does, and F10 as a system key is only reported.
    EXPECT_FALSE(key(browser, c.message, c.wParam, c.lParam));
    EXPECT_EQ(browser->reloads, c.reloads);
    EXPECT_EQ(browser->host->dev_tools.size(), c.dev_tools);
    // Key-downs act on nothing and report nothing.
    if (!c.report) {
        EXPECT_TRUE(browser->frame->scripts.empty());
        return;
    }
    ASSERT_EQ(browser->frame->scripts.size(), 1u);
    // The report prints wParam and msg in decimal and lParam as a signed 32-bit number: for F5,
    // VK_F5 is 116, WM_KEYUP is 257, and 0xC03F0001 is 3225354241 − 4294967296 = −1069613055.
    EXPECT_EQ(browser->frame->scripts[0].code, c.report);
    EXPECT_EQ(browser->frame->scripts[0].script_url, "http://app/index.html?a=1");
    EXPECT_EQ(browser->frame->scripts[0].start_line, 0);
}

// A release carries bits 30 and 31, so lParam is negative: 0xC03F0001 is F5 (scan code 63).
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRelease,
    ::testing::Values(
        KeyCase{"F5Reloads", WM_KEYUP, VK_F5, static_cast<LPARAM>(static_cast<int32_t>(0xC03F0001)),
                "wm_on_key({wParam:116, lParam:-1069613055, msg:257 });", 1, 0},
        KeyCase{"F5WithAltReloads", WM_SYSKEYUP, VK_F5,
                static_cast<LPARAM>(static_cast<int32_t>(0xE03F0001)),
                "wm_on_key({wParam:116, lParam:-532742143, msg:261 });", 1, 0},
        KeyCase{"F12OpensDevTools", WM_KEYUP, VK_F12,
                static_cast<LPARAM>(static_cast<int32_t>(0xC0580001)),
                "wm_on_key({wParam:123, lParam:-1067974655, msg:257 });", 0, 1},
        KeyCase{"F10IsSystemKey", WM_SYSKEYUP, VK_F10,
                static_cast<LPARAM>(static_cast<int32_t>(0xC0440001)),
                "wm_on_key({wParam:121, lParam:-1069285375, msg:261 });", 0, 0},
        KeyCase{"PlainKey", WM_KEYUP, 'A', static_cast<LPARAM>(static_cast<int32_t>(0xC01E0001)),
                "wm_on_key({wParam:65, lParam:-1071775743, msg:257 });", 0, 0},
        KeyCase{"KeyDownIgnored", WM_KEYDOWN, VK_F5, 0x003F0001, nullptr, 0, 0},
        KeyCase{"SysKeyDownIgnored", WM_SYSKEYDOWN, VK_F12, 0x20580001, nullptr, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With no native message, OnKeyEvent does nothing even for an F5 key-up described in the
// CefKeyEvent itself.
TEST_F(HandlerTest, KeyEventWithoutNativeMessagePassesUntouched) {
    CefRefPtr<FakeBrowser> browser = make_browser("a.html");
    CefKeyEvent event;
    event.type = KEYEVENT_KEYUP;
    event.windows_key_code = VK_F5;
    EXPECT_FALSE(handler->OnKeyEvent(browser, event, nullptr));
    EXPECT_EQ(browser->reloads, 0);
    EXPECT_TRUE(browser->frame->scripts.empty());
}

TEST_F(HandlerTest, EachF12OpensDevToolsInANewDebugToolsWindow) {
    CefRefPtr<FakeBrowser> browser = make_browser("a.html");
    const LPARAM f12_up = static_cast<LPARAM>(static_cast<int32_t>(0xC0580001));
    key(browser, WM_KEYUP, VK_F12, f12_up);
    key(browser, WM_KEYUP, VK_F12, f12_up);
    ASSERT_EQ(browser->host->dev_tools.size(), 2u);

    // Two presses give two requests with different parent windows, so each F12 makes a fresh
    // window rather than reusing the first.
    const CefWindowInfo& first = browser->host->dev_tools[0].window_info;
    const CefWindowInfo& second = browser->host->dev_tools[1].window_info;
    EXPECT_NE(first.parent_window, second.parent_window);
    // The developer tools get the same handler as their client.
    EXPECT_EQ(browser->host->dev_tools[0].client.get(), static_cast<CefClient*>(handler.get()));

    const HWND window = first.parent_window;
    ASSERT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    char caption[16] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ(caption, "\xb5\xf7\xca\xd4");  // 调试 in GBK
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    // The window has no sizing border or maximise box, but keeps its caption, system menu and
    // minimise box.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    RECT outer;
    GetWindowRect(window, &outer);
    // 1400 by 900 is the outer size, frame included; the client area left for the tools is
    // smaller.
    EXPECT_EQ(outer.right - outer.left, 1400);
    EXPECT_EQ(outer.bottom - outer.top, 900);

    // The developer tools fill the new window's client area as a child of it.
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(first.style & WS_CHILD, static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.width, client.right);
    EXPECT_EQ(first.height, client.bottom);
    // The windows are destroyed here so they do not outlive the test.
    DestroyWindow(first.parent_window);
    DestroyWindow(second.parent_window);
}

// ---- Page commands by URL --------------------------------------------------------------------

enum class Command { none, stop, close };

struct CommandCase {
    const char* name;
    const char* url;
    // What the title change should do: leave the title set, stop the load, or close the browser.
    Command command;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class TitleCommand : public HandlerTest, public ::testing::WithParamInterface<CommandCase> {};

// The command is read from the end of the URL, ignoring case: a fragment ending in close_current
// still counts, but a trailing query such as ?x=1 or a .html suffix hides it.
TEST_P(TitleCommand, UrlSuffixDecidesWhatTitleChangeDoes) {
    const CommandCase& c = GetParam();
    open(c.url);
    CefRefPtr<FakeBrowser> browser = make_browser(c.url);
    // The browser is bound to the tab first so that OnTitleChange can find the tab it belongs to.
    manager->OnBrowserCreated(browser);

    handler->OnTitleChange(browser, "new title");

    EXPECT_EQ(browser->stops, c.command == Command::stop ? 1 : 0);
    if (c.command == Command::close) {
        // close_browser asks the host to close once, without forcing, and the tab is dropped from
        // the manager.
        EXPECT_EQ(browser->host->closes, std::vector<bool>{false});
        EXPECT_TRUE(manager->Tabs().empty());
        return;
    }
    EXPECT_TRUE(browser->host->closes.empty());
    ASSERT_EQ(manager->Tabs().size(), 1u);
    // A stopped page keeps its empty title; only the plain case takes the new one.
    EXPECT_EQ(tab(0).title, c.command == Command::none ? "new title" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleCommand,
    ::testing::Values(
        CommandCase{"CloseCurrent", "http://app/page/close_current", Command::stop},
        CommandCase{"CloseCurrentInFragment", "http://app/page.html#close_current", Command::stop},
        CommandCase{"CloseCurrentCapitals", "http://app/CLOSE_Current", Command::stop},
        CommandCase{"CloseCurrentThenQuery", "http://app/close_current?x=1", Command::none},
        CommandCase{"CloseBrowser", "http://app/page?close_browser", Command::close},
        CommandCase{"CloseBrowserCapitals", "http://app/CLOSE_BROWSER", Command::close},
        CommandCase{"CloseBrowserAsFileName", "http://app/close_browser.html", Command::none},
        CommandCase{"PlainPage", "http://app/index.html", Command::none}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Popups, menus, main browser --------------------------------------------------------------

TEST_F(HandlerTest, EveryPopupIsCancelled) {
    // Returning true from OnBeforePopup cancels the popup in CEF; all three dispositions are
    // refused the same way.
    CefRefPtr<FakeBrowser> browser = make_browser("a.html");
    CefWindowInfo info;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    bool no_script = false;
    for (WindowOpenDisposition disposition :
         {WOD_NEW_POPUP, WOD_NEW_FOREGROUND_TAB, WOD_NEW_WINDOW}) {
        EXPECT_TRUE(handler->OnBeforePopup(browser, browser->frame, "http://x/", "_blank",
                                           disposition, true, CefPopupFeatures(), info, client,
                                           settings, &no_script));
    }
    // No client is handed back for a popup.
    EXPECT_EQ(client.get(), nullptr);
}

struct MenuCase {
    const char* name;
    int items;
    // Whether the menu's RemoveAt succeeds.
    bool removable;
    // Items expected to be left after the handler runs.
    int remaining;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class ContextMenu : public HandlerTest, public ::testing::WithParamInterface<MenuCase> {};

// The handler removes items until the menu is empty; when RemoveAt refuses, it gives up instead of
// looping, so at most one call past the item count is made.
TEST_P(ContextMenu, IsEmptiedOrLeftWhenItRefuses) {
    const MenuCase& c = GetParam();
    CefRefPtr<FakeMenu> menu = new FakeMenu(c.items, c.removable);
    CefRefPtr<FakeBrowser> browser = make_browser("a.html");
    handler->OnBeforeContextMenu(browser, browser->frame, nullptr, menu);
    EXPECT_EQ(menu->count, c.remaining);
    EXPECT_LE(menu->remove_calls, c.items + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContextMenu,
                         ::testing::Values(MenuCase{"Empty", 0, true, 0},
                                           MenuCase{"Several", 7, true, 0},
                                           MenuCase{"Refusing", 3, false, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// No browser is main before any is created.
TEST_F(HandlerTest, FirstBrowserCreatedIsMainUntilItCloses) {
    EXPECT_EQ(handler->GetBrowser().get(), nullptr);
    open("a.html");
    CefRefPtr<FakeBrowser> first = make_browser("a.html");
    CefRefPtr<FakeBrowser> second = make_browser("b.html");
    // OnAfterCreated also reports the browser to the manager, which binds it to the open tab.
    handler->OnAfterCreated(first);
    EXPECT_EQ(tab(0).browser.get(), first.get());  // reported to the manager too
    handler->OnAfterCreated(second);
    EXPECT_EQ(handler->GetBrowser().get(), first.get());

    // Closing a browser that is not the main one leaves the main browser in place.
    handler->OnBeforeClose(second);
    EXPECT_EQ(handler->GetBrowser().get(), first.get());
    // DoClose returns false, so CEF goes on with the close.
    EXPECT_FALSE(handler->DoClose(first));
    handler->OnBeforeClose(first);
    EXPECT_EQ(handler->GetBrowser().get(), nullptr);

    // Whatever comes next becomes the main browser, developer tools included.
    CefRefPtr<FakeBrowser> tools = make_browser("devtools://x", make_top_window());
    // Once the main slot is empty, the next browser created takes it, even one in a separate
    // top-level window.
    handler->OnAfterCreated(tools);
    EXPECT_EQ(handler->GetBrowser().get(), tools.get());
}

// The frame passed in is a subframe with its own URL: the manager records that URL as the last
// one, and the browser still binds to the tab.
TEST_F(HandlerTest, LoadEndReportsCreationThenLoad) {
    open("http://app/a.html");
    CefRefPtr<FakeBrowser> browser = make_browser("http://app/a.html");
    CefRefPtr<FakeFrame> sub = new FakeFrame("http://app/inner.html");
    handler->OnLoadEnd(browser, sub, 200);
    EXPECT_EQ(tab(0).browser.get(), browser.get());
    EXPECT_EQ(manager->LastUrl(), "http://app/inner.html");
    // The creation notice is posted rather than sent, so it only shows up after the queue is
    // pumped, and it names the browser's host window.
    pump_messages();
    ASSERT_EQ(created_notices().size(), 1u);
    EXPECT_EQ(created_notices()[0].browser_window, browser->host->window);
}

// ---- Application object ------------------------------------------------------------------------

TEST(ClientAppTest, EveryProcessTypeGetsDisableWebSecurity) {
    CefRefPtr<ClientApp> app = new ClientApp();
    // The empty type is the browser process; renderer and gpu-process children get the same
    // treatment.
    for (const char* process_type : {"", "renderer", "gpu-process"}) {
        CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
        app->OnBeforeCommandLineProcessing(process_type, command_line);
        EXPECT_TRUE(command_line->HasSwitch("disable-web-security")) << process_type;
        // Exactly one switch is added and nothing else is put on the command line.
        EXPECT_EQ(command_line->GetArgv(), std::vector<std::string>{"--disable-web-security"});
    }
    // ClientApp acts as its own render process handler.
    EXPECT_EQ(app->GetRenderProcessHandler().get(),
              static_cast<CefRenderProcessHandler*>(app.get()));
}

}  // namespace
