// The window that shows a browser, as its host reports it.
#pragma once

#include "include/cef_browser.h"

// Null when the browser has no host (a browser that is going away).
inline CefWindowHandle window_of(const CefRefPtr<CefBrowser>& browser) {
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    return host ? host->GetWindowHandle() : nullptr;
}
