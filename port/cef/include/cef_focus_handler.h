/*
 * Declares the callback for a browser getting focus, empty by default.
 */
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefFocusHandler : public virtual CefBase {
public:
    virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) {}
};
