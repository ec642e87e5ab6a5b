// BrowserManager's reactions to tab events, the browser layout and the page scripts.
#include "common/text.h"
#include "engine/cef/browser_manager.h"
#include "engine/cef/browser_window.h"
#include "engine/cef/client_handler.h"
#include "engine/settings.h"

namespace {

// With no window class of this name registered, no window is made and CreateDebugWindow leaves
// windowInfo as it was.
const char debug_tools_class[] = "debug_tools";
const char debug_tools_caption[] = "\xb5\xf7\xca\xd4";  // 调试, GBK as the ANSI call expects
// The size of the whole top-level window, frame and caption included, in pixels.
const int debug_tools_width = 1400;
const int debug_tools_height = 900;

// The same decoding that browser_manager.cpp applies to stored URLs, so the two forms can be
// compared.
std::string decoded_url_of(const CefRefPtr<CefFrame>& frame) {
    return utf8_to_gbk(url_decode(frame->GetURL()));
}

}  // namespace

void BrowserManager::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               int /*httpStatusCode*/) {
    const std::string urls = decoded_url_of(frame);
    // Looked up before lastUrl changes, by whether this address contains the tab's stored URL.
    _TABINFO* tab = FindTabByCurrentUrl(urls);
    // Every finished load counts, sub-frames and developer tools included: ShowTab reads it.
    lastUrl = urls;
    if (tab) {
        // The tab takes this frame's address, even when it comes from a sub-frame whose address
        // merely contains the tab's URL.
        tab->url = urls;
        tab->browser = browser;
        tab->hwnd = window_of(browser);
    }
}

void BrowserManager::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!frame) {
        return;
    }
    const std::string url = decoded_url_of(frame);
    // Found by the browser's window first, and failing that by an opening URL equal to the main
    // frame's current address.
    _TABINFO* tab = FindTabByHwnd(window_of(browser));
    if (!tab) {
        tab = FindTabByUrl(url);
    }
    if (!tab) {
        return;
    }
    tab->url = url;
    tab->title = title.ToString();
}

void BrowserManager::CloseTab(HWND hwnd) {
    if (!hwnd) {
        return;
    }
    // Only the first tab with this window is closed.
    for (size_t index = 0; index < tabs.size(); ++index) {
        if (tabs[index].hwnd != hwnd) {
            continue;
        }
        // Held here: the record goes before CEF has finished closing the browser.
        CefRefPtr<CefBrowser> browser = tabs[index].browser;
        if (browser && browser->GetHost()) {
            // With force_close false the page's unload handlers may still run, and CEF finishes
            // the close later.
            browser->GetHost()->CloseBrowser(false);
        }
        // Checked again in case the list changed during CloseBrowser, so that erase never goes
        // past the end or removes another tab.
        if (index < tabs.size() && tabs[index].hwnd == hwnd) {
            tabs.erase(tabs.begin() + index);
        }
        return;
    }
}

void BrowserManager::ResizeBrowsers(const RECT* rect) {
    // The main browser is the first one the handler saw created; without it, or without its
    // window, nothing is resized.
    CefRefPtr<CefBrowser> main_browser = handler->GetBrowser();
    if (!main_browser) {
        return;
    }
    const HWND main_hwnd = window_of(main_browser);
    if (!main_hwnd) {
        return;
    }

    HDWP batch = BeginDeferWindowPos(1);
    batch = DeferWindowPos(batch, main_hwnd, nullptr, rect->left, rect->top,
                           rect->right - rect->left, rect->bottom - rect->top, SWP_NOZORDER);
    EndDeferWindowPos(batch);

    // Every other tab keeps its position and only has its size set.
    for (const _TABINFO& tab : tabs) {
        if (!tab.browser) {
            continue;
        }
        const HWND hwnd = window_of(tab.browser);
        if (hwnd != main_hwnd) {
            SetWindowPos(hwnd, nullptr, 0, rect->top, rect->right, rect->bottom,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
        }
    }
}

void BrowserManager::CreateDebugWindow(CefWindowInfo& windowInfo) {
    // A top-level window with no owner; the tools' browser is then made its child and fills its
    // client area.
    const HWND window = CreateWindowExA(0, debug_tools_class, debug_tools_caption,
                                        WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, 0,
                                        debug_tools_width, debug_tools_height, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        return;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    RECT rc_windows = {0, 0, 0, 0};
    GetClientRect(window, &rc_windows);
    windowInfo.SetAsChild(window, rc_windows);
}

void BrowserManager::RunScript(std::string script) {
    // The domain setting is passed as the script's URL; it only labels the script in errors and in
    // the developer tools.
    const std::string script_url = setting("domain");
    // Scripts always go to the main frame of the first tab, and to nothing when that tab has no
    // browser yet.
    if (tabs.empty() || !tabs.front().browser) {
        return;
    }
    CefRefPtr<CefFrame> frame = tabs.front().browser->GetMainFrame();
    if (frame) {
        frame->ExecuteJavaScript(script, script_url, 0);
    }
}
