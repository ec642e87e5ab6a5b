// A frame of a browser's page.
#pragma once

#include "include/cef_base.h"

class CefBrowser;

class CefFrame : public virtual CefBase {
public:
    // Navigates the frame to url.
    virtual void LoadURL(const CefString& url) = 0;
    // Runs code in the frame; script_url and start_line name it in error reports.
    virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                   int start_line) = 0;
    virtual bool IsMain() = 0;
    // The frame's current URL (UTF-8), as the browser reports it.
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};
