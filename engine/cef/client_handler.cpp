// Everything of the client but the virtual domain (virtual_domain.cpp).
#include "engine/cef/client_handler.h"

#include <boost/format.hpp>

#include "common/ascii_case.h"
#include "common/text.h"
#include "engine/cef/browser_manager.h"
#include "engine/cef/browser_window.h"

namespace {

// Page commands: a main-frame URL ending so (query and fragment included) when its title changes.
const char command_close_current[] = "close_current";
// Matched against the very end of the raw, undecoded URL with case ignored, so
// "page.html#Close_Browser" counts.
const char command_close_browser[] = "close_browser";

bool ends_with_command(const std::string& url, const char* command) {
    return ascii_iends_with(url, command);
}

}  // namespace

ClientHandler::ClientHandler(BrowserManager* manager) : manager(manager) {}

ClientHandler::~ClientHandler() {}

// Null until the first browser is created, and again after that browser closes.
CefRefPtr<CefBrowser> ClientHandler::GetBrowser() { return mainBrowser; }

// The tools open in a new top-level window that the manager makes; this handler is also their
// client, so their events come back here.
void ClientHandler::OpenDevTools(CefRefPtr<CefBrowser> browser) {
    CefWindowInfo windowInfo;
    CefBrowserSettings settings;
    manager->CreateDebugWindow(windowInfo);
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (host) {
        host->ShowDevTools(windowInfo, this, settings, CefPoint());
    }
}

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                  const CefString&, WindowOpenDisposition, bool,
                                  const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                                  CefBrowserSettings&, bool*) {
    // Returning true cancels every popup, so window.open and target="_blank" open nothing.
    return true;
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    manager->OnBrowserCreated(browser);
    const HWND hwnd = window_of(browser);
    // Only the first browser created becomes the main one. After it closes, the next browser
    // created takes its place, which may be a developer tools browser.
    if (!mainBrowser) {
        mainBrowser = browser;
        mainBrowserHwnd = hwnd;
    }
}

// Returning false lets CEF close the browser window in its usual way.
bool ClientHandler::DoClose(CefRefPtr<CefBrowser>) { return false; }

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    // The browser is recognised by its window, as window_of reports it at close time.
    if (window_of(browser) == mainBrowserHwnd) {
        mainBrowser = nullptr;
    }
}

void ClientHandler::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}

void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              int httpStatusCode) {
    // Binding first lets OnLoadEnd find the browser's tab and update its URL.
    manager->OnBrowserCreated(browser);
    manager->OnLoadEnd(browser, frame, httpStatusCode);
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode,
                                const CefString&, const CefString&) {}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    const std::string url = frame ? frame->GetURL().ToString() : std::string();
    // A command URL replaces the title update: close_current only stops the load, while
    // close_browser closes the whole tab.
    if (ends_with_command(url, command_close_current)) {
        browser->StopLoad();
    } else if (ends_with_command(url, command_close_browser)) {
        manager->CloseTab(window_of(browser));
    } else {
        manager->OnTitleChange(browser, title);
    }
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus) {}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams>,
                                        CefRefPtr<CefMenuModel> model) {
    // A model that refuses a removal would otherwise keep this loop going for ever.
    while (model->GetCount() != 0 && model->RemoveAt(0)) {
    }
}

bool ClientHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent&,
                               CefEventHandle os_event) {
    // Only key releases are handled, of both plain and system keys; every other event goes on to
    // the browser untouched.
    if (!os_event || (os_event->message != WM_KEYUP && os_event->message != WM_SYSKEYUP)) {
        return false;
    }
    // F5 and F12 are acted on at release, and are still reported to the page afterwards.
    if (os_event->wParam == VK_F5) {
        browser->Reload();
    }
    if (os_event->wParam == VK_F12) {
        OpenDevTools(browser);
    }

    // The values as a 32-bit Windows message carries them: lParam of a release is negative.
    const std::string script =
        (boost::format("wm_on_key({wParam:%1%, lParam:%2%, msg:%3% });") %
         static_cast<uint32_t>(os_event->wParam) % static_cast<int32_t>(os_event->lParam) %
         static_cast<uint32_t>(os_event->message))
            .str();
    // The report runs in the main frame and carries that frame's own URL.
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (frame) {
        frame->ExecuteJavaScript(gbk_to_utf8(script), frame->GetURL(), 0);
    }
    // Returning false leaves the key to the browser's normal handling, even for F5 and F12.
    return false;
}

void ClientHandler::OnGotFocus(CefRefPtr<CefBrowser>) {}
