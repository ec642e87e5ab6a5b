// Browsers and their hosts.
#pragma once

#include "include/cef_base.h"
#include "include/cef_frame.h"

class CefBrowserHost;
class CefClient;
// Browsers share one context here; the type exists so that callers can pass none.
class CefRequestContext : public virtual CefBase {};

class CefBrowser : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
};

class CefBrowserHost : public virtual CefBase {
public:
    // Creates a browser asynchronously; the client's OnAfterCreated reports it on the UI thread.
    // Returns false when the request could not be made.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings,
                              CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // Asks the browser to close: the client's DoClose decides; with false the standard close
    // sends WM_CLOSE to the top-level window that holds the browser's window.
    virtual void CloseBrowser(bool force_close) = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    // Opens the developer tools for this browser in a new browser described by windowInfo.
    virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefBrowserSettings& settings,
                              const CefPoint& inspect_element_at) = 0;
};
