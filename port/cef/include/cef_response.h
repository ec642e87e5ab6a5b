// A response that a resource handler gives.
#pragma once

#include <map>

#include "include/cef_base.h"

class CefResponse : public virtual CefBase {
public:
    // Keys sort by byte value through CefString's operator<, so names that differ only in case are
    // separate keys, and one name may repeat.
    typedef std::multimap<CefString, CefString> HeaderMap;

    static CefRefPtr<CefResponse> Create();

    virtual int GetStatus() = 0;
    virtual void SetStatus(int status) = 0;
    virtual CefString GetStatusText() = 0;
    virtual void SetStatusText(const CefString& statusText) = 0;
    virtual CefString GetMimeType() = 0;
    virtual void SetMimeType(const CefString& mimeType) = 0;
    // Fills the caller's map rather than returning one.
    virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
    virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
};
