/*
 * Declares the callbacks for a browser's creation, popups and closing; every default does nothing,
 * and the popup and close defaults let the action go ahead.
 */
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBase {
public:
    // Return true to cancel the popup.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& target_url, const CefString& target_frame_name,
                               WindowOpenDisposition target_disposition, bool user_gesture,
                               const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                               CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                               bool* no_javascript_access) {
        // Allowing is the default, so a handler that does not override this lets every popup open.
        return false;
    }
    // The override receives the new browser and may keep it by holding on to the reference.
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    // Return false for the standard close: WM_CLOSE to the browser's top-level window.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};
