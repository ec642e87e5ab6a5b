// The engine's one CEF client: forwards browser events to BrowserManager and fixes the browser
// behaviour the engine offers (no popups, no context menu, F5, F12, key reports, page commands).
#pragma once

#include "include/cef_client.h"

class BrowserManager;

// One object takes every handler role. Each getter returns this, so CEF reaches all of the
// handlers through a single reference count.
class ClientHandler : public CefClient,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefDisplayHandler,
                      public CefRequestHandler,
                      public CefContextMenuHandler,
                      public CefKeyboardHandler,
                      public CefFocusHandler {
public:
    // The manager is not owned here and must outlive the handler.
    explicit ClientHandler(BrowserManager* manager);
    ~ClientHandler() override;

    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    // F12 calls this; the manager makes the window that holds the tools.
    virtual void OpenDevTools(CefRefPtr<CefBrowser> browser);
    // Used by ResizeBrowsers as the browser that fills the whole given rectangle.
    CefRefPtr<CefBrowser> GetBrowser();

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& target_url, const CefString& target_frame_name,
                       WindowOpenDisposition target_disposition, bool user_gesture,
                       const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* no_javascript_access) override;
    // Also called for developer tools browsers, because ShowDevTools passes this client.
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    // Forgets the main browser when the closing browser has the main browser's window.
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    // Binds the browser to its tab first, then records the address of the finished load.
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    // CefDisplayHandler
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

    // CefRequestHandler; GetResourceHandler serves the virtual domain on the IO thread.
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                     CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override;
    // Does nothing: a tab whose renderer died keeps both its record and its browser.
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                   TerminationStatus status) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;

    // CefKeyboardHandler
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                    CefEventHandle os_event) override;

    // CefFocusHandler
    void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

private:
    // A raw, non-owning pointer, while the manager holds this handler through a CefRefPtr, so
    // neither keeps the other alive in a cycle.
    BrowserManager* manager;
    CefRefPtr<CefBrowser> mainBrowser;
    // Kept so that OnBeforeClose can recognise the main browser by its window.
    HWND mainBrowserHwnd = nullptr;

    IMPLEMENT_REFCOUNTING(ClientHandler);
};
