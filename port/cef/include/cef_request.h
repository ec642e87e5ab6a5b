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
};
