// Recording stand-ins for the CEF objects the browser shell talks to, and real PAL windows for
// them to live in.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_menu_model.h"

struct ScriptRun {
    std::string code;
    std::string script_url;
    int start_line;
};

class FakeFrame : public CefFrame {
public:
    explicit FakeFrame(std::string url) : url(std::move(url)) {}

    void LoadURL(const CefString& target) override { loads.push_back(target.ToString()); }
    void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                           int start_line) override {
        scripts.push_back({code.ToString(), script_url.ToString(), start_line});
    }
    bool IsMain() override { return true; }
    CefString GetURL() override { return url; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

    std::string url;
    std::vector<std::string> loads;
    std::vector<ScriptRun> scripts;

    IMPLEMENT_REFCOUNTING(FakeFrame);
};

struct DevToolsRequest {
    CefWindowInfo window_info;
    CefRefPtr<CefClient> client;
};

class FakeHost : public CefBrowserHost {
public:
    explicit FakeHost(HWND window) : window(window) {}

    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    void CloseBrowser(bool force_close) override { closes.push_back(force_close); }
    CefWindowHandle GetWindowHandle() override { return window; }
    void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                      const CefBrowserSettings&, const CefPoint&) override {
        dev_tools.push_back({windowInfo, client});
    }

    HWND window;
    std::vector<bool> closes;
    std::vector<DevToolsRequest> dev_tools;

    IMPLEMENT_REFCOUNTING(FakeHost);
};

class FakeBrowser : public CefBrowser {
public:
    FakeBrowser(HWND window, std::string url)
        : host(new FakeHost(window)), frame(new FakeFrame(std::move(url))) {}

    CefRefPtr<CefBrowserHost> GetHost() override { return host.get(); }
    void Reload() override { ++reloads; }
    void StopLoad() override { ++stops; }
    int GetIdentifier() override { return 0; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frame.get(); }

    CefRefPtr<FakeHost> host;
    CefRefPtr<FakeFrame> frame;
    int reloads = 0;
    int stops = 0;

    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// A menu that may refuse removals, as a model whose items are locked would.
class FakeMenu : public CefMenuModel {
public:
    FakeMenu(int count, bool removable) : count(count), removable(removable) {}

    int GetCount() override { return count; }
    bool RemoveAt(int index) override {
        ++remove_calls;
        if (!removable || index < 0 || index >= count) {
            return false;
        }
        --count;
        return true;
    }

    bool Clear() override { return false; }
    bool AddItem(int, const CefString&) override { return false; }
    bool AddSeparator() override { return false; }
    int GetCommandIdAt(int) override { return -1; }
    CefString GetLabelAt(int) override { return CefString(); }

    int count;
    bool removable;
    int remove_calls = 0;

    IMPLEMENT_REFCOUNTING(FakeMenu);
};

// Real PAL windows of a class of the tests' own: a top-level window stands for the main window,
// children of it for the browsers' windows.
HWND make_top_window(int width = 800, int height = 600);
HWND make_child_window(HWND parent, int x, int y, int width, int height);
// MSG_BROWSER_CREATED messages that reached the tests' windows, and whether the browser's
// window was already bound to a tab when each arrived.
struct CreatedNotice {
    HWND target;
    HWND browser_window;
    bool bound_on_arrival;
};
std::vector<CreatedNotice>& created_notices();
// Dispatches everything queued on this thread.
void pump_messages();
