/*
 * Keeps the list of tabs and ties each one to the CEF browser that shows it. OpenUrl either reuses
 * a tab whose opening URL matches, navigating and showing it, or records a new tab and asks CEF
 * for a browser that is a child of the parent window. That browser is bound to its record later,
 * when OnBrowserCreated runs. Tabs are looked up by browser window, by owner window or by URL, and
 * the URL lookups decode the stored URLs afresh each time. InitCef must run first; Run then blocks
 * in CEF's message loop, and once the loop quits it drops every browser and shuts CEF down.
 */
#include "engine/cef/browser_manager.h"

#include <cstdlib>

#include "common/ascii_case.h"
#include "common/debug_print.h"
#include "common/text.h"
#include "engine/cef/browser_window.h"
#include "engine/cef/client_app.h"
#include "engine/cef/client_handler.h"
#include "engine/window_messages.h"

BrowserManager* browser_manager = nullptr;

namespace {

// The traces of a browser request, GBK like every trace of the engine.
const char trace_request_sent[] =  // 网址请求发送成功
    "\xcd\xf8\xd6\xb7\xc7\xeb\xc7\xf3\xb7\xa2\xcb\xcd\xb3\xc9\xb9\xa6";
const char trace_request_failed[] =  // 网址请求发送失败
    "\xcd\xf8\xd6\xb7\xc7\xeb\xc7\xf3\xb7\xa2\xcb\xcd\xca\xa7\xb0\xdc";

// Stored URLs are decoded afresh at every comparison, even those stored decoded already; pages
// rely on that, so a second decoding of a stored URL is intended.
std::string decoded(const std::string& url) { return utf8_to_gbk(url_decode(url)); }

}  // namespace

// The handler is given this manager so it can pass browser events on; both objects are
// reference-counted and live as long as the manager.
BrowserManager::BrowserManager(HINSTANCE instance)
    : handler(new ClientHandler(this)), app(new ClientApp()), mainArgs(instance) {}

CefRefPtr<ClientHandler> BrowserManager::Handler() const { return handler; }

void BrowserManager::InitCef() {
    // Only the browser process gets a negative result and goes on to initialise CEF; every other
    // process type leaves with the code it returns.
    const int exit_code = CefExecuteProcess(mainArgs, app.get(), nullptr);
    if (exit_code >= 0) {
        std::exit(exit_code);
    }

    CefSettings settings;
    settings.single_process = 0;
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 0;
    // A relative path, so the cache lies under the process's current directory.
    settings.cache_path = ".cache";
    // Besides F12, the developer tools are also reachable remotely on this port.
    settings.remote_debugging_port = 8088;
    settings.ignore_certificate_errors = 1;
    CefInitialize(mainArgs, settings, app.get(), nullptr);
}

void BrowserManager::SetParentWindow(HWND hwnd) { parent = hwnd; }

int32_t BrowserManager::OpenUrl(const char* url, const RECT* rect, std::string group) {
    // An id is used up even when an existing tab is reused; that id is returned but stored in no
    // tab, because the reused tab keeps its own.
    const int32_t id = nextTabId++;

    // The given URL is compared with each tab's opening URL after decoding, so a tab opened with
    // "a%20b.html" matches a later "a b.html".
    if (_TABINFO* tab = FindTabByUrl(url)) {
        // A tab whose browser CEF has not reported yet will load this very URL once it exists;
        // there is nothing to navigate or show until then.
        if (tab->browser) {
            const HWND hwnd = tab->hwnd;
            CefRefPtr<CefFrame> frame = tab->browser->GetMainFrame();
            if (frame) {
                frame->LoadURL(url);
            }
            ShowTab(hwnd);
        }
        return id;
    }

    // Recorded before the browser is requested, so that OnBrowserCreated can find the record
    // through its owner; browser and hwnd stay null until then.
    _TABINFO tab;
    tab.group = group;
    tab.url = url;
    tab.openUrl = url;
    tab.id = id;
    tab.owner = parent;
    tabs.push_back(tab);

    CefWindowInfo info;
    // rect is dereferenced and must not be null.
    info.SetAsChild(parent, *rect);
    const bool requested =
        CefBrowserHost::CreateBrowser(info, handler.get(), url, CefBrowserSettings(), nullptr);
    // Creation is asynchronous; the trace says only whether CEF accepted the request.
    debug_print(requested ? trace_request_sent : trace_request_failed);
    return id;
}

void BrowserManager::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
    // Runs both after creation and after every finished load, so it may bind the same browser
    // again. FindTabByHwnd with a null window matches the first tab that is not yet bound.
    const HWND hwnd = window_of(browser);
    _TABINFO* tab = FindTabByHwnd(hwnd);
    if (!tab) {
        tab = FindTabByOwner(GetParent(hwnd));
    }
    if (!tab) {
        tab = FindTabByOwner(parent);
    }
    if (!tab) {
        return;
    }

    // Bound before the post, so the owner sees the tab bound when the message arrives.
    tab->browser = browser;
    tab->hwnd = hwnd;
    // wParam carries the browser's window. The browser's parent is told instead when the tab had
    // no owner, which happens when no parent was set before OpenUrl.
    PostMessageA(tab->owner ? tab->owner : GetParent(hwnd), MSG_BROWSER_CREATED,
                 reinterpret_cast<WPARAM>(hwnd), 0);
}

// Hides every tab of the shown tab's group (tabs with an empty group form one group), sends the
// tab matched by the last finished load back to its opening URL, then shows the chosen tab.
void BrowserManager::ShowTab(HWND hwnd) {
    _TABINFO* shown = FindTabByHwnd(hwnd);
    if (!shown) {
        return;
    }
    const std::string group_name = shown->group;
    const HWND shown_hwnd = shown->hwnd;

    for (const _TABINFO& tab : tabs) {
        if (tab.group == group_name && tab.hwnd) {
            ShowWindow(tab.hwnd, SW_HIDE);
        }
    }

    // Matches the tab whose stored URL is contained in the address of the last finished load of
    // any frame.
    _TABINFO* current = FindTabByCurrentUrl(lastUrl);
    if (current && current->browser) {
        CefRefPtr<CefFrame> frame = current->browser->GetMainFrame();
        if (frame) {
            frame->LoadURL(current->openUrl);
        }
    }

    if (shown_hwnd) {
        ShowWindow(shown_hwnd, SW_SHOW);
    }
}

// Blocks until CEF's loop quits; the browser references are dropped before CefShutdown.
void BrowserManager::Run() {
    CefRunMessageLoop();
    CloseAll();
    CefShutdown();
}

void BrowserManager::CloseAll() {
    // Neither closes browsers nor hides windows; it only drops the references and the records.
    for (_TABINFO& tab : tabs) {
        tab.browser = nullptr;
    }
    tabs.clear();
}

// A null owner finds nothing here, unlike FindTabByHwnd.
_TABINFO* BrowserManager::FindTabByOwner(HWND hwnd) {
    if (!hwnd) {
        return nullptr;
    }
    for (_TABINFO& tab : tabs) {
        if (tab.owner == hwnd) {
            return &tab;
        }
    }
    return nullptr;
}

_TABINFO* BrowserManager::FindTabByHwnd(HWND hwnd) {
    for (_TABINFO& tab : tabs) {
        if (tab.hwnd == hwnd) {
            return &tab;
        }
    }
    return nullptr;
}

// The first match wins, and url must already be decoded the way decoded() decodes.
_TABINFO* BrowserManager::FindTabByUrl(std::string url) {
    for (_TABINFO& tab : tabs) {
        if (decoded(tab.openUrl) == url) {
            return &tab;
        }
    }
    return nullptr;
}

_TABINFO* BrowserManager::FindTabByCurrentUrl(std::string url) {
    for (_TABINFO& tab : tabs) {
        if (ascii_icontains(url, decoded(tab.url))) {
            return &tab;
        }
    }
    return nullptr;
}
