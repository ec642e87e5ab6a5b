// A resource request as the browser is about to load it.
#pragma once

#include "include/cef_base.h"

// What a request loads. Only the kinds the engine tells apart are named; every other request
// is a sub-resource.
typedef enum {
    RT_MAIN_FRAME = 0,  // a main frame's document
    RT_SUB_FRAME,       // an inner frame's document
    RT_SUB_RESOURCE,    // anything a document asks for itself: script calls, pictures, styles
} cef_resource_type_t;
typedef cef_resource_type_t ResourceType;

class CefRequest : public virtual CefBase {
public:
    static CefRefPtr<CefRequest> Create();

    virtual CefString GetURL() = 0;
    virtual void SetURL(const CefString& url) = 0;
    virtual CefString GetMethod() = 0;
    virtual void SetMethod(const CefString& method) = 0;
    // The address the request names as where it comes from; empty when it names none.
    virtual CefString GetReferrerURL() = 0;
    virtual ResourceType GetResourceType() = 0;
    // Filled in by the browser side as it makes the request.
    virtual void SetReferrerURL(const CefString& url) = 0;
    virtual void SetResourceType(ResourceType type) = 0;

    // Not in CEF, which has no word on who made a request: this browser adds what it knows of
    // it that a page cannot rewrite (a frame's address and a referrer change with
    // history.replaceState; a redirect keeps both).
    // The origin ("scheme://host[:port]") that Chromium committed for the document that made
    // the request, or for the worker (known by its script's address, of that origin); for a
    // navigation, the origin of the document that started it. "null" when that origin is
    // opaque (a data: document, a sandboxed frame); empty when no document started it (the
    // browser did) or nothing is known of it.
    virtual CefString GetInitiatorOrigin() = 0;
    // Whether the request follows a redirect answer to an earlier one.
    virtual bool IsRedirect() = 0;
    virtual void SetInitiatorOrigin(const CefString& origin) = 0;
    virtual void SetRedirect(bool redirect) = 0;
};
