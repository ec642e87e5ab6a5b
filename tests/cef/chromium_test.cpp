// The CEF stand-in against the real Chromium, headless: browsers, intercepted requests, load and
// title events, scripts, key reports, popups, menus, closing and Chromium's death.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>

#include <boost/filesystem.hpp>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"
#include "tests/cef/test_client.h"

namespace {

const char kApp[] = "http://app.test/";

// Chromium's helper processes may write a last file just after it ended.
void RemoveProfile(const std::string& dir) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(dir, ignored);
        if (!boost::filesystem::exists(dir, ignored)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

LRESULT CALLBACK TopWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

class ChromiumTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cef-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        profile_ = pattern;
        // Headless whatever the machine has: the tests must not need a screen.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        CefSettings settings;
        settings.no_sandbox = 1;
        settings.cache_path = profile_ + "/cache";
        settings.remote_debugging_port = 8088;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));

        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TopWindowProc;
        wc.lpszClassName = "CefTestTop";
        RegisterClassExA(&wc);
        top_ = CreateWindowExA(0, "CefTestTop", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                               800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(top_, nullptr);
        client_ = new TestClient();
    }
    void TearDown() override {
        CefShutdown();
        RemoveProfile(profile_);
    }

    // Opens url in a child window of the top-level window and waits for its first main load.
    CefRefPtr<CefBrowser> Open(const std::string& url) {
        CefWindowInfo info;
        RECT rect = {0, 0, 800, 600};
        info.SetAsChild(top_, rect);
        EXPECT_TRUE(
            CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr));
        EXPECT_TRUE(PumpUntil([&] { return client_->MainLoadsOf(url) > 0; }));
        return client_->created.empty() ? nullptr : client_->created.back();
    }

    // Sends a call to the page session of browser, as a tester's input device would.
    void SendToPage(CefRefPtr<CefBrowser> browser, const std::string& method,
                    const Json::Value& params) {
        auto* impl = dynamic_cast<cef_port::BrowserImpl*>(browser.get());
        ASSERT_NE(impl, nullptr);
        impl->SendToPage(method, params);
    }

    void PressKey(CefRefPtr<CefBrowser> browser, int key_code, const std::string& code,
                  const std::string& key, int modifiers) {
        for (const char* type : {"rawKeyDown", "keyUp"}) {
            Json::Value params(Json::objectValue);
            params["type"] = type;
            params["windowsVirtualKeyCode"] = key_code;
            params["code"] = code;
            params["key"] = key;
            params["modifiers"] = modifiers;
            SendToPage(browser, "Input.dispatchKeyEvent", params);
        }
    }

    // Opens page, then the developer tools for it; the tools' browser once it exists (null when
    // it does not come), and the page's in *inspected when asked for.
    CefRefPtr<CefBrowser> OpenDevTools(const std::string& page,
                                       CefRefPtr<CefBrowser>* inspected = nullptr) {
        const std::string name = page.substr(page.rfind('/') + 1);
        client_->Serve(page, "text/html", "<title>" + name.substr(0, name.find('.')) + "</title>");
        CefRefPtr<CefBrowser> browser = Open(page);
        EXPECT_TRUE(browser);
        if (!browser) return nullptr;
        if (inspected) *inspected = browser;
        browser->GetHost()->ShowDevTools(CefWindowInfo(), client_.get(), CefBrowserSettings(),
                                         CefPoint());
        EXPECT_TRUE(PumpUntil([&] { return client_->created.size() == 2; }));
        return client_->created.size() == 2 ? client_->created.back() : nullptr;
    }

    // Whether the developer tools' front end has named itself, with a name that holds part.
    bool ToolsNamedThemselves(const std::string& part = std::string()) const {
        for (const auto& title : client_->titles)
            if (title.rfind("DevTools", 0) == 0 && title.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::string profile_;
    HWND top_ = nullptr;
    CefRefPtr<TestClient> client_;
};

TEST_F(ChromiumTest, InterceptedPageLoadsAndFetchesThroughTheHandler) {
    const std::string page = std::string(kApp) + "index.html";
    const std::string api = std::string(kApp) + "api?x=1";
    client_->Serve(page, "text/html",
                   "<title>first</title><script>fetch('/api?x=1').then(r => r.text())"
                   ".then(t => { document.title = 'got:' + t; });</script>");
    client_->Serve(api, "application/json", "{\"ok\":1}");

    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    EXPECT_EQ(client_->created.size(), 1u);
    EXPECT_EQ(browser->GetHost()->GetWindowHandle() != nullptr, true);
    EXPECT_EQ(GetParent(browser->GetHost()->GetWindowHandle()), top_);
    ASSERT_TRUE(PumpUntil([&] { return client_->HasTitle("got:{\"ok\":1}"); }));
    EXPECT_TRUE(client_->HasTitle("first"));
    const auto requested = client_->Requested();
    EXPECT_NE(std::find(requested.begin(), requested.end(), page), requested.end());
    EXPECT_NE(std::find(requested.begin(), requested.end(), api), requested.end());
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), page);
    for (const auto& load : client_->loads) {
        if (load.url == page) {
            EXPECT_EQ(load.status, 200);
        }
    }
    // The committed document was announced before it finished loading.
    ASSERT_FALSE(client_->starts.empty());
    EXPECT_EQ(client_->starts.front(), page);
}

TEST_F(ChromiumTest, LaterBrowsersAreServedFromTheirFirstRequestOn) {
    // The first browser takes the window Chromium opened at start; later ones get new targets.
    const std::string first = std::string(kApp) + "one.html";
    const std::string second = std::string(kApp) + "two.html";
    client_->Serve(first, "text/html", "<title>one</title>");
    client_->Serve(second, "text/html", "<title>two</title>");
    CefRefPtr<CefBrowser> one = Open(first);
    CefRefPtr<CefBrowser> two = Open(second);
    ASSERT_TRUE(one && two);
    EXPECT_FALSE(one->IsSame(two));
    EXPECT_NE(one->GetHost()->GetWindowHandle(), two->GetHost()->GetWindowHandle());
    const auto requested = client_->Requested();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), second), 1);
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle("two"); }));
    // The blank page a new target starts on is no load of the browser's.
    for (const auto& load : client_->loads) EXPECT_NE(load.url, "about:blank");
}

TEST_F(ChromiumTest, ABrowserWithoutAWindowIsRefusedAndLetGo) {
    HWND gone = CreateWindowExA(0, "CefTestTop", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(DestroyWindow(gone));
    CefWindowInfo info;
    RECT rect = {0, 0, 100, 100};
    info.SetAsChild(gone, rect);
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(info, client_.get(), std::string(kApp),
                                               CefBrowserSettings(), nullptr));
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(client_->created.empty());
    // Nothing of the refused browser still holds the client.
    EXPECT_TRUE(client_->HasOneRef());
}

TEST_F(ChromiumTest, SubFramesReportTheirLoadsToo) {
    const std::string page = std::string(kApp) + "outer.html";
    const std::string inner = std::string(kApp) + "inner.html";
    client_->Serve(page, "text/html", "<iframe src='inner.html'></iframe>");
    client_->Serve(inner, "text/html", "<p>inner</p>");
    ASSERT_TRUE(Open(page));
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& load : client_->loads)
            if (!load.main && load.url == inner) return true;
        return false;
    }));
}

TEST_F(ChromiumTest, SubFramesNavigateAndRunScriptsOfTheirOwn) {
    const std::string page = std::string(kApp) + "parent.html";
    const std::string first = std::string(kApp) + "first.html";
    const std::string second = std::string(kApp) + "second.html";
    client_->Serve(page, "text/html", "<title>parent</title><iframe src='first.html'></iframe>");
    client_->Serve(first, "text/html", "<script>var which = 'first';</script>");
    client_->Serve(second, "text/html", "<script>var which = 'second';</script>");
    ASSERT_TRUE(Open(page));
    CefRefPtr<CefFrame> child;
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& frame : client_->load_frames)
            if (!frame->IsMain() && frame->GetURL().ToString() == first) child = frame;
        return child != nullptr;
    }));
    child->ExecuteJavaScript("parent.document.title = 'child says ' + which;", first, 0);
    ASSERT_TRUE(PumpUntil([&] { return client_->HasTitle("child says first"); }));

    child->LoadURL(second);
    ASSERT_TRUE(PumpUntil([&] { return child->GetURL().ToString() == second; }));
    // The page around it stays where it was.
    EXPECT_EQ(client_->MainLoadsOf(page), 1);
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& load : client_->loads)
            if (!load.main && load.url == second) return true;
        return false;
    }));
    child->ExecuteJavaScript("parent.document.title = 'child says ' + which;", second, 0);
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle("child says second"); }));
}

TEST_F(ChromiumTest, CrossSiteFramesInProcessesOfTheirOwnReachTheSameHandler) {
    // Chromium isolates sites: the inner frame runs in a target of its own.
    const std::string page = std::string(kApp) + "host.html";
    const std::string inner = "http://other.test/inner.html";
    const std::string data = "http://other.test/data.json";
    client_->Serve(page, "text/html", "<iframe src='" + inner + "'></iframe>");
    client_->Serve(inner, "text/html",
                   "<script>fetch('/data.json').then(r => r.text())"
                   ".then(t => { document.title = t; });</script>");
    client_->Serve(data, "application/json", "{\"inner\":1}");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    ASSERT_TRUE(PumpUntil([&] {
        const auto requested = client_->Requested();
        return std::find(requested.begin(), requested.end(), data) != requested.end();
    }));
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& load : client_->loads)
            if (!load.main && load.url == inner) return true;
        return false;
    }));
    // Only the main frame's title is the browser's.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(client_->HasTitle("{\"inner\":1}"));
}

TEST_F(ChromiumTest, ACrashedRendererIsReported) {
    const std::string page = std::string(kApp) + "crash.html";
    client_->Serve(page, "text/html", "<title>crash</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    SendToPage(browser, "Page.crash", Json::Value(Json::objectValue));
    ASSERT_TRUE(PumpUntil([&] { return client_->terminated == 1; }));
    // The browser itself stays, as CEF's does.
    EXPECT_TRUE(client_->closed.empty());
}

TEST_F(ChromiumTest, ScriptsRunInTheMainFrame) {
    const std::string page = std::string(kApp) + "script.html";
    client_->Serve(page, "text/html", "<title>before</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    browser->GetMainFrame()->ExecuteJavaScript("document.title = 'ran:' + (1 + 2);", page, 0);
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle("ran:3"); }));
}

TEST_F(ChromiumTest, LoadUrlAndReloadNavigateTheMainFrame) {
    const std::string first = std::string(kApp) + "a.html";
    const std::string second = std::string(kApp) + "b.html";
    client_->Serve(first, "text/html", "<title>a</title>");
    client_->Serve(second, "text/html", "<title>b</title>");
    CefRefPtr<CefBrowser> browser = Open(first);
    ASSERT_TRUE(browser);
    browser->GetMainFrame()->LoadURL(second);
    ASSERT_TRUE(PumpUntil([&] { return client_->MainLoadsOf(second) == 1; }));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), second);
    browser->Reload();
    EXPECT_TRUE(PumpUntil([&] { return client_->MainLoadsOf(second) == 2; }));
}

// A load that fails shows Chromium's error page; the frame still reports the address it tried
// to load, and a main frame shows it as its title, as a page without one does.
TEST_F(ChromiumTest, AFailedLoadKeepsItsAddress) {
    const std::string first = std::string(kApp) + "a.html";
    client_->Serve(first, "text/html", "<title>a</title>");
    CefRefPtr<CefBrowser> browser = Open(first);
    ASSERT_TRUE(browser);
    // Neither served nor resolvable, with a fragment as page commands may end.
    const std::string missing = std::string(kApp) + "missing/close_current?x#y";
    browser->GetMainFrame()->LoadURL(missing);
    ASSERT_TRUE(PumpUntil([&] { return client_->MainLoadsOf(missing) == 1; }));
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), missing);
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle(missing); }));
    for (const auto& load : client_->loads)
        EXPECT_EQ(load.url.find("chrome-error"), std::string::npos) << load.url;
}

struct KeyCase {
    const char* name;
    int key_code;
    const char* code;
    const char* key;
    int modifiers;  // DevTools: 1 Alt, 2 Ctrl, 8 Shift
    UINT message;
    uint32_t lparam;
};

class KeyReleaseTest : public ChromiumTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyReleaseTest, ReachesOnKeyEventAsTheNativeMessage) {
    const KeyCase& c = GetParam();
    const std::string page = std::string(kApp) + "keys.html";
    client_->Serve(page, "text/html", "<title>keys</title><input autofocus>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    PressKey(browser, c.key_code, c.code, c.key, c.modifiers);
    ASSERT_TRUE(PumpUntil([&] { return !client_->keys.empty(); }));
    const MSG& msg = client_->keys.front();
    EXPECT_EQ(msg.message, c.message);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(c.key_code));
    EXPECT_EQ(static_cast<int32_t>(msg.lParam), static_cast<int32_t>(c.lparam));
    EXPECT_EQ(msg.hwnd, browser->GetHost()->GetWindowHandle());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyReleaseTest,
    ::testing::Values(KeyCase{"F5", 116, "F5", "F5", 0, WM_KEYUP, 0xC03F0001u},
                      KeyCase{"AltF5", 116, "F5", "F5", 1, WM_SYSKEYUP, 0xE03F0001u},
                      KeyCase{"F10", 121, "F10", "F10", 0, WM_SYSKEYUP, 0xC0440001u},
                      KeyCase{"LetterA", 65, "KeyA", "a", 0, WM_KEYUP, 0xC01E0001u}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Chromium's own shortcuts act on a key press the page did not cancel; what the page sees of
// each press tells whether Chromium will act. Every press reaches the page either way.
TEST_F(ChromiumTest, ChromiumsOwnShortcutsAreCancelledEditingKeysAreNot) {
    const std::string page = std::string(kApp) + "shortcuts.html";
    client_->Serve(page, "text/html",
                   "<title>keys</title><div contenteditable id=e>x</div><button>b</button>"
                   "<script>const seen = []; document.getElementById('e').focus();"
                   "addEventListener('keydown', e => { seen.push(e.code + (e.defaultPrevented ?"
                   " ':cancelled' : ':passed')); document.title = seen.join(' '); });"
                   "</script>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    const int alt = 1, ctrl = 2, shift = 8;
    const struct {
        int key_code;
        const char* code;
        const char* key;
        int modifiers;
        bool cancelled;
    } presses[] = {
        // the engine's own keys, with any modifiers
        {116, "F5", "F5", 0, true},
        {116, "F5", "F5", ctrl, true},
        {123, "F12", "F12", shift, true},
        // Chromium's: closing, reloading, windows and tabs, developer tools, navigation, zoom,
        // find, full screen
        {87, "KeyW", "w", ctrl, true},
        {87, "KeyW", "W", ctrl | shift, true},
        {82, "KeyR", "r", ctrl, true},
        {82, "KeyR", "R", ctrl | shift, true},
        {78, "KeyN", "N", ctrl | shift, true},
        {84, "KeyT", "t", ctrl, true},
        {73, "KeyI", "I", ctrl | shift, true},
        {74, "KeyJ", "J", ctrl | shift, true},
        {46, "Delete", "Delete", ctrl | shift, true},
        {37, "ArrowLeft", "ArrowLeft", alt, true},
        {36, "Home", "Home", alt, true},
        {187, "Equal", "=", ctrl, true},
        {189, "Minus", "-", ctrl, true},
        {48, "Digit0", "0", ctrl, true},
        {70, "KeyF", "f", ctrl, true},
        {114, "F3", "F3", 0, true},
        {122, "F11", "F11", 0, true},
        // the page's own: typing, editing, moving, an access key
        {65, "KeyA", "a", 0, false},
        {65, "KeyA", "a", ctrl, false},
        {67, "KeyC", "c", ctrl, false},
        {86, "KeyV", "v", ctrl, false},
        {90, "KeyZ", "z", ctrl, false},
        {90, "KeyZ", "Z", ctrl | shift, false},
        {89, "KeyY", "y", ctrl, false},
        {73, "KeyI", "i", ctrl, false},
        {37, "ArrowLeft", "ArrowLeft", ctrl | shift, false},
        {68, "KeyD", "d", alt, false},
        {121, "F10", "F10", shift, false},
        // Ctrl+U underlines in the editable element; on the button it is Chromium's view source
        {85, "KeyU", "u", ctrl, false},
        {9, "Tab", "Tab", 0, false},
        {85, "KeyU", "u", ctrl, true},
    };
    std::string want;
    for (const auto& p : presses) {
        PressKey(browser, p.key_code, p.code, p.key, p.modifiers);
        want += std::string(want.empty() ? "" : " ") + p.code +
                (p.cancelled ? ":cancelled" : ":passed");
    }
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle(want); }))
        << (client_->titles.empty() ? "" : client_->titles.back());
    // F5 reloads only through the handler, which this client's does not.
    EXPECT_EQ(client_->MainLoadsOf(page), 1);
}

// The bounds and state of the Chromium window that shows browser, as Chromium reports them.
Json::Value ChromiumWindowBounds(CefRefPtr<CefBrowser> browser) {
    auto* impl = dynamic_cast<cef_port::BrowserImpl*>(browser.get());
    const std::string target = impl->target_id();
    std::atomic<bool> replied{false};
    Json::Value bounds;
    Json::Value params(Json::objectValue);
    params["targetId"] = target;
    cef_port::BrowserProcess::Get()->Send("Browser.getWindowForTarget", params, "",
                                          [&](const Json::Value& result, const Json::Value*) {
                                              bounds = result["bounds"];
                                              replied = true;
                                          });
    PumpUntil([&] { return replied.load(); });
    return bounds;
}

// Chromium draws the window's frame and caption itself: its window is the whole top-level
// window that holds the browser, whatever part of it the browser's own window takes.
TEST_F(ChromiumTest, ChromiumWindowFollowsTheTopLevelWindow) {
    const std::string page = std::string(kApp) + "place.html";
    client_->Serve(page, "text/html", "<title>place</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    HWND window = browser->GetHost()->GetWindowHandle();
    ASSERT_TRUE(SetWindowPos(top_, nullptr, 100, 50, 640, 480, SWP_NOZORDER));
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 600, 400, SWP_NOZORDER));
    EXPECT_TRUE(PumpUntil(
        [&] {
            const Json::Value bounds = ChromiumWindowBounds(browser);
            return bounds["left"].asInt() == 100 && bounds["top"].asInt() == 50 &&
                   bounds["width"].asInt() == 640 && bounds["height"].asInt() == 480;
        },
        std::chrono::seconds(5)))
        << ChromiumWindowBounds(browser).toStyledString();

    ShowWindow(top_, SW_HIDE);
    EXPECT_TRUE(PumpUntil(
        [&] { return ChromiumWindowBounds(browser)["windowState"].asString() == "minimized"; },
        std::chrono::seconds(5)));
    ShowWindow(top_, SW_SHOW);
    EXPECT_TRUE(PumpUntil(
        [&] { return ChromiumWindowBounds(browser)["windowState"].asString() == "normal"; },
        std::chrono::seconds(5)));
}

// The page targets Chromium has, asked over the pipe while the UI thread runs; -1 without an
// answer. The answer arrives on the reader thread, and may come after a timeout.
int PageTargets() {
    struct Answer {
        std::atomic<int> pages{-1};
        std::atomic<bool> replied{false};
    };
    auto answer = std::make_shared<Answer>();
    cef_port::BrowserProcess::Get()->Send("Target.getTargets", Json::Value(Json::objectValue), "",
                                          [answer](const Json::Value& result, const Json::Value*) {
                                              int pages = 0;
                                              for (const auto& info : result["targetInfos"])
                                                  pages += info["type"].asString() == "page";
                                              answer->pages = pages;
                                              answer->replied = true;
                                          });
    PumpUntil([&] { return answer->replied.load(); });
    return answer->pages;
}

TEST_F(ChromiumTest, PopupsAskTheHandlerAndAreClosed) {
    const std::string page = std::string(kApp) + "popup.html";
    client_->Serve(page, "text/html", "<title>popup</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    // With a user gesture Chromium really makes the window; without one its blocker stops it,
    // but the handler is asked all the same.
    Json::Value params(Json::objectValue);
    params["expression"] = "window.open('about:blank#one');";
    params["userGesture"] = true;
    SendToPage(browser, "Runtime.evaluate", params);
    browser->GetMainFrame()->ExecuteJavaScript(
        "var a = document.createElement('a'); a.href = 'about:blank#two'; a.target = '_blank';"
        "document.body.appendChild(a); a.click();",
        page, 0);
    ASSERT_TRUE(PumpUntil([&] { return client_->popups == 2; }));

    // Only the browser's own page is left.
    ASSERT_TRUE(PumpUntil([&] { return PageTargets() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(client_->created.size(), 1u);
    browser->GetMainFrame()->ExecuteJavaScript("document.title = 'still here';", page, 0);
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle("still here"); }));
}

// A loopback port that counts the requests made to it. Chromium may open connections ahead of
// a navigation it expects (a preconnection sends nothing): only a connection that carries
// bytes counts.
class RequestCounter {
public:
    RequestCounter() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RequestCounter() {
        for (int client : clients_) close(client);
        close(fd_);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Count() {
        for (int client; (client = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
            clients_.push_back(client);
        int requests = 0;
        for (int client : clients_) {
            char byte;
            requests += recv(client, &byte, 1, MSG_PEEK) > 0;
        }
        return requests;
    }
    bool valid() const { return port_ != 0; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

// Every kind of new window Chromium opens, those it opens by itself for a modifier key
// included: the handler is asked once, with the address, before anything is loaded, and no
// window is left.
TEST_F(ChromiumTest, NewWindowsAskTheHandlerOnceAndLoadNothing) {
    RequestCounter net;
    ASSERT_TRUE(net.valid());
    const std::string page = std::string(kApp) + "windows.html";
    const std::string place = "style='position:absolute;left:0;width:300px;height:30px;top:";
    client_->Serve(page, "text/html",
                   "<title>windows</title><body style='margin:0'>"
                   "<a " +
                       place + "0px' href='" + net.Url("/link") +
                       "'>link</a>"
                       "<a " +
                       place + "40px' target='_blank' href='" + net.Url("/blank") +
                       "'>b</a>"
                       "<form action='" +
                       net.Url("/form") +
                       "' target='_blank'>"
                       "<button " +
                       place + "80px'>form</button></form>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    auto click = [&](int y, int modifiers) {
        for (const char* type : {"mousePressed", "mouseReleased"}) {
            Json::Value params(Json::objectValue);
            params["type"] = type;
            params["x"] = 20;
            params["y"] = y;
            params["button"] = "left";
            params["clickCount"] = 1;
            params["modifiers"] = modifiers;
            SendToPage(browser, "Input.dispatchMouseEvent", params);
        }
    };
    auto script = [&](const std::string& code) {
        Json::Value params(Json::objectValue);
        params["expression"] = code;
        params["userGesture"] = true;
        SendToPage(browser, "Runtime.evaluate", params);
    };
    const int kCtrl = 2, kShift = 8;
    const struct {
        const char* name;
        std::function<void()> open;
        std::string url;
    } cases[] = {
        {"ctrl+click on a link", [&] { click(10, kCtrl); }, net.Url("/link")},
        {"shift+click on a link", [&] { click(10, kShift); }, net.Url("/link")},
        {"a link with target _blank", [&] { click(50, 0); }, net.Url("/blank")},
        {"a form with target _blank", [&] { click(90, 0); }, net.Url("/form?")},
        {"shift+click on a form's button", [&] { click(90, kShift); }, net.Url("/form?")},
        {"window.open with noopener",
         [&] { script("window.open('" + net.Url("/noopener") + "', '_blank', 'noopener')"); },
         net.Url("/noopener")},
        {"window.open", [&] { script("window.open('" + net.Url("/opener") + "')"); },
         net.Url("/opener")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client_->popup_urls.clear();
        c.open();
        ASSERT_TRUE(PumpUntil([&] { return !client_->popup_urls.empty(); }));
        PumpFor(std::chrono::milliseconds(800));  // a second question or a request comes by now
        EXPECT_EQ(std::vector<std::string>{c.url}, client_->popup_urls);
        EXPECT_EQ(0, net.Count());
        EXPECT_TRUE(PumpUntil([&] { return PageTargets() == 1; }, std::chrono::seconds(5)));
    }
    EXPECT_EQ(client_->created.size(), 1u);
    browser->GetMainFrame()->ExecuteJavaScript("document.title = 'still here';", page, 0);
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle("still here"); }));
}

TEST_F(ChromiumTest, AnAllowedPopupBecomesABrowserOfTheClient) {
    const std::string page = std::string(kApp) + "opener.html";
    const std::string child = std::string(kApp) + "child.html";
    client_->Serve(page, "text/html", "<title>opener</title>");
    client_->Serve(child, "text/html", "<title>child</title>");
    client_->allow_popups = true;
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    Json::Value params(Json::objectValue);
    params["expression"] = "window.open('" + child + "');";
    params["userGesture"] = true;
    SendToPage(browser, "Runtime.evaluate", params);
    ASSERT_TRUE(PumpUntil([&] { return client_->created.size() == 2; }));
    CefRefPtr<CefBrowser> popup = client_->created.back();
    EXPECT_FALSE(popup->IsSame(browser));
    EXPECT_TRUE(PumpUntil([&] { return client_->HasTitle("child"); }));
    // Without a parent the popup's window is a top-level window of its own.
    EXPECT_EQ(GetParent(popup->GetHost()->GetWindowHandle()), nullptr);
}

// What a script evaluated in browser's page gives, by value, as a user's action would run it.
Json::Value Evaluate(CefRefPtr<CefBrowser> browser, const std::string& expression) {
    auto* impl = dynamic_cast<cef_port::BrowserImpl*>(browser.get());
    struct Answer {
        Json::Value value;
        std::atomic<bool> replied{false};
    };
    auto answer = std::make_shared<Answer>();
    Json::Value params(Json::objectValue);
    params["expression"] = expression;
    params["userGesture"] = true;
    params["returnByValue"] = true;
    cef_port::BrowserProcess::Get()->Send("Runtime.evaluate", params, impl->session_id(),
                                          [answer](const Json::Value& result, const Json::Value*) {
                                              answer->value = result["result"]["value"];
                                              answer->replied = true;
                                          });
    PumpUntil([&] { return answer->replied.load(); });
    return answer->value;
}

// The page learns the handler's answer from window.open, as in the framework: null for a
// refused window, without one being made; a Window for an allowed one. Either way the handler
// is asked once.
TEST_F(ChromiumTest, WindowOpenGivesNullWhenTheHandlerRefuses) {
    const std::string page = std::string(kApp) + "open.html";
    const std::string child = std::string(kApp) + "child.html";
    client_->Serve(page, "text/html", "<title>open</title>");
    client_->Serve(child, "text/html", "<title>child</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    const struct {
        const char* name;
        bool allow;
        const char* opened;
        size_t browsers;
    } cases[] = {
        {"refused", false, "null", 1},
        {"allowed", true, "window", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client_->allow_popups = c.allow;
        client_->popup_urls.clear();
        EXPECT_EQ(
            Evaluate(browser, "String(window.open('" + child + "') === null ? null : 'window')")
                .asString(),
            c.opened);
        EXPECT_TRUE(PumpUntil([&] { return client_->created.size() == c.browsers; }));
        PumpFor(std::chrono::milliseconds(800));  // a second question comes by now
        EXPECT_EQ(client_->popup_urls, std::vector<std::string>{child});
        EXPECT_EQ(client_->created.size(), c.browsers);
    }
    // A name that a frame of the page has is no new window: nothing is asked.
    client_->popup_urls.clear();
    Evaluate(browser,
             "document.body.innerHTML = '<iframe name=inner></iframe>'; "
             "String(window.open('" +
                 child + "', 'inner'))");
    EXPECT_TRUE(PumpUntil([&] {
        for (const auto& load : client_->loads)
            if (load.url == child && !load.main) return true;
        return false;
    }));
    EXPECT_TRUE(client_->popup_urls.empty());
}

TEST_F(ChromiumTest, RightClickAsksForTheContextMenu) {
    const std::string page = std::string(kApp) + "menu.html";
    client_->Serve(page, "text/html", "<title>menu</title><body style='height:500px'>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        Json::Value params(Json::objectValue);
        params["type"] = type;
        params["x"] = 50;
        params["y"] = 50;
        params["button"] = "right";
        params["clickCount"] = 1;
        SendToPage(browser, "Input.dispatchMouseEvent", params);
    }
    ASSERT_TRUE(PumpUntil([&] { return !client_->menu_items.empty(); }));
    EXPECT_GT(client_->menu_items.front(), 0);
}

TEST_F(ChromiumTest, CloseBrowserGoesThroughTheTopLevelWindow) {
    const std::string page = std::string(kApp) + "close.html";
    client_->Serve(page, "text/html", "<title>close</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    browser->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(PumpUntil([&] { return !client_->closed.empty(); }));
    EXPECT_EQ(client_->do_close, 1);
    EXPECT_EQ(client_->closed.front(), browser->GetIdentifier());
    EXPECT_FALSE(IsWindow(top_));
}

TEST_F(ChromiumTest, ChromiumsDeathClosesEveryBrowser) {
    const std::string page = std::string(kApp) + "death.html";
    client_->Serve(page, "text/html", "<title>death</title>");
    CefRefPtr<CefBrowser> browser = Open(page);
    ASSERT_TRUE(browser);
    ASSERT_GT(cef_port::BrowserProcess::Get()->chromium_pid(), 0);
    kill(cef_port::BrowserProcess::Get()->chromium_pid(), SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return !client_->closed.empty(); }));
    EXPECT_FALSE(IsWindow(top_));
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), page,
                                               CefBrowserSettings(), nullptr));
}

TEST_F(ChromiumTest, DevToolsOpenAsABrowserOfTheGivenClient) {
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefBrowser> tools = OpenDevTools(std::string(kApp) + "tools.html", &browser);
    ASSERT_TRUE(tools);
    EXPECT_FALSE(tools->IsSame(browser));
    ASSERT_TRUE(PumpUntil([&] {
        return tools->GetMainFrame()->GetURL().ToString().find("/devtools/devtools_app.html") !=
               std::string::npos;
    }));
    // Chromium's front end has loaded through the stand-in and runs: it names itself.
    EXPECT_TRUE(PumpUntil([&] { return ToolsNamedThemselves(); }))
        << (client_->titles.empty() ? "" : client_->titles.back());
}

// F5, F12 and every key release in the developer tools are the client's, reported for the
// tools' browser, as in any browser: the front end's own F5 (which reloads the page it
// inspects) and F12 do not act.
TEST_F(ChromiumTest, KeysInTheDeveloperToolsAreTheClients) {
    const std::string page = std::string(kApp) + "inspected.html";
    CefRefPtr<CefBrowser> tools = OpenDevTools(page);
    ASSERT_TRUE(tools);
    ASSERT_TRUE(PumpUntil([&] { return ToolsNamedThemselves(); }));
    PumpFor(std::chrono::milliseconds(1500));  // the front end sets up its shortcuts meanwhile
    const int loads = client_->MainLoadsOf(page);
    const int kF5 = 116, kF12 = 123;
    for (int key : {kF5, kF12}) {
        SCOPED_TRACE(key);
        client_->keys.clear();
        const std::string name = key == kF5 ? "F5" : "F12";
        PressKey(tools, key, name, name, 0);
        ASSERT_TRUE(PumpUntil([&] { return !client_->keys.empty(); }));
        EXPECT_EQ(client_->keys.front().wParam, static_cast<WPARAM>(key));
        EXPECT_EQ(client_->keys.front().hwnd, tools->GetHost()->GetWindowHandle());
        PumpFor(std::chrono::milliseconds(1500));  // a reload of the inspected page comes by now
        EXPECT_EQ(client_->MainLoadsOf(page), loads);
    }
}

// Another program holds 127.0.0.1 at the debugging port before Chromium starts.
class PortTakenTest : public ChromiumTest {
protected:
    void SetUp() override {
        taken_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(taken_, 0);
        const int on = 1;
        setsockopt(taken_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(8088);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Another test run on this machine may hold the port for a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (bind(taken_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "port 8088 stays taken";
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_EQ(listen(taken_, 4), 0);
        ChromiumTest::SetUp();
    }
    void TearDown() override {
        ChromiumTest::TearDown();
        close(taken_);
    }
    int taken_ = -1;
};

TEST_F(PortTakenTest, DevToolsOpenWhereChromiumListens) {
    CefRefPtr<CefBrowser> tools = OpenDevTools(std::string(kApp) + "inspected.html");
    ASSERT_TRUE(tools);
    ASSERT_TRUE(PumpUntil([&] {
        return tools->GetMainFrame()->GetURL().ToString().rfind(
                   "http://[::1]:8088/devtools/devtools_app.html?ws=[::1]:8088/devtools/page/",
                   0) == 0;
    })) << tools->GetMainFrame()->GetURL().ToString();
    // The front end is attached to the page: it names the page it inspects.
    EXPECT_TRUE(PumpUntil([&] { return ToolsNamedThemselves("inspected.html"); }))
        << (client_->titles.empty() ? "" : client_->titles.back());
}

// Chromium's state letter in /proc, or 0 once it is gone (a zombie counts as gone).
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name;
    char state = 0;
    if (!(stat >> id >> name >> state) || state == 'Z') return 0;
    return state;
}

TEST(ChromiumLifetime, ChromiumEndsWhenTheEngineIsKilled) {
    char pattern[] = "/tmp/cef-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string profile = pattern;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t engine = fork();
    ASSERT_GE(engine, 0);
    if (engine == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        CefSettings settings;
        settings.no_sandbox = 1;
        settings.cache_path = profile + "/cache";
        pid_t chromium = -1;
        if (CefInitialize(CefMainArgs(), settings, nullptr, nullptr))
            chromium = cef_port::BrowserProcess::Get()->chromium_pid();
        if (write(report[1], &chromium, sizeof chromium) != sizeof chromium) _exit(1);
        pause();
        _exit(0);
    }
    close(report[1]);
    pid_t chromium = -1;
    ASSERT_EQ(read(report[0], &chromium, sizeof chromium), static_cast<ssize_t>(sizeof chromium));
    close(report[0]);
    ASSERT_GT(chromium, 0);
    EXPECT_NE(ProcessState(chromium), 0);
    kill(engine, SIGKILL);
    waitpid(engine, nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProcessState(chromium) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ProcessState(chromium), 0);
    RemoveProfile(profile);
}

}  // namespace
