/*
 * A plain value holder behind CefRequest::Create: each getter returns what the matching setter
 * last stored, with no checks, and the object is reference-counted so callers keep it through
 * CefRefPtr.
 */
#include "include/cef_request.h"

namespace {

class Request : public CefRequest {
public:
    CefString GetURL() override { return url_; }
    void SetURL(const CefString& url) override { url_ = url; }
    CefString GetMethod() override { return method_; }
    void SetMethod(const CefString& method) override { method_ = method; }
    CefString GetReferrerURL() override { return referrer_; }
    ResourceType GetResourceType() override { return type_; }
    void SetReferrerURL(const CefString& url) override { referrer_ = url; }
    void SetResourceType(ResourceType type) override { type_ = type; }
    CefString GetInitiatorOrigin() override { return initiator_; }
    bool IsRedirect() override { return redirect_; }
    void SetInitiatorOrigin(const CefString& origin) override { initiator_ = origin; }
    void SetRedirect(bool redirect) override { redirect_ = redirect; }

private:
    CefString url_;
    // A new request reads as a GET sub-resource that is not a redirect, with empty URL, referrer
    // and initiator, until a setter changes it.
    CefString method_ = "GET";
    CefString referrer_;
    ResourceType type_ = RT_SUB_RESOURCE;
    CefString initiator_;
    bool redirect_ = false;

    IMPLEMENT_REFCOUNTING(Request);
};

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create() { return new Request(); }
