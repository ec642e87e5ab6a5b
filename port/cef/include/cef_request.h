// A resource request as the browser is about to load it.
#pragma once

#include "include/cef_base.h"

class CefRequest : public virtual CefBase {
public:
    static CefRefPtr<CefRequest> Create();

    virtual CefString GetURL() = 0;
    virtual void SetURL(const CefString& url) = 0;
    virtual CefString GetMethod() = 0;
    virtual void SetMethod(const CefString& method) = 0;
};
