// The PAL window of a browser, and how the Chromium window of its target follows it.
#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"

namespace cef_port {
namespace {

const char kClassName[] = "CefBrowserWindow";

LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (browser && message == WM_DESTROY) {
        browser->OnWindowDestroyed();
    } else if (browser && message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        browser->Release();
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

const char* BrowserWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = BrowserWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    (void)registered;
    return kClassName;
}

void BrowserImpl::FollowWindow() {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process || closed_ || ui_->target_gone || !IsWindow(hwnd_)) return;
    if (ui_->chromium_window == 0) {
        const std::string target = target_id();
        if (target.empty()) return;
        Json::Value params(Json::objectValue);
        params["targetId"] = target;
        CefRefPtr<BrowserImpl> self(this);
        // The reply holds the process by its raw pointer: replies never outlive it (see
        // BrowserProcess::Send). The browser it keeps alive itself.
        process->Send("Browser.getWindowForTarget", params, "",
                      [self, process](const Json::Value& result, const Json::Value* error) {
                          if (error || !result["windowId"].isInt()) return;
                          const int window_id = result["windowId"].asInt();
                          process->PostUi([self, window_id] {
                              if (self->ui_->chromium_window != 0) return;
                              self->ui_->chromium_window = window_id;
                              self->FollowWindow();
                          });
                      });
        return;
    }
    PlaceChromiumWindow(ui_->chromium_window);
    if (ui_->shown == 0) {
        // On screen the Chromium window is the top-level window: it carries its caption, class
        // and fixed size where the window manager looks for them.
        int number;
        {
            BooksLock lock;
            number = books().window_number;
        }
        HWND root = GetAncestor(hwnd_, GA_ROOT);
        if (number >= 0)
            ui_->shown = pal_show_on_screen(root ? root : hwnd_, process->chromium_pid(),
                                            WindowMarker(number).c_str());
    }
}

void BrowserImpl::PlaceChromiumWindow(int window_id) {
    BrowserProcess* process = BrowserProcess::Get();
    // Chromium draws the window's frame and caption itself: its window stands for the whole
    // top-level window that holds the browser.
    HWND root = GetAncestor(hwnd_, GA_ROOT);
    RECT rect;
    if (!process || !GetWindowRect(root ? root : hwnd_, &rect)) return;
    const int visible = IsWindowVisible(hwnd_) ? 1 : 0;
    if (visible == ui_->placed_visible && rect.left == ui_->placed.left &&
        rect.top == ui_->placed.top && rect.right == ui_->placed.right &&
        rect.bottom == ui_->placed.bottom)
        return;
    ui_->placed = rect;
    ui_->placed_visible = visible;

    Json::Value bounds(Json::objectValue);
    // Chromium has no hidden state for a window; minimised is the nearest to it.
    if (!visible) {
        bounds["windowState"] = "minimized";
    } else {
        bounds["windowState"] = "normal";
        if (rect.right > rect.left && rect.bottom > rect.top) {
            bounds["left"] = static_cast<int>(rect.left);
            bounds["top"] = static_cast<int>(rect.top);
            bounds["width"] = static_cast<int>(rect.right - rect.left);
            bounds["height"] = static_cast<int>(rect.bottom - rect.top);
        }
    }
    Json::Value params(Json::objectValue);
    params["windowId"] = window_id;
    params["bounds"] = bounds;
    process->Send("Browser.setWindowBounds", params);
}

}  // namespace cef_port
