#include "include/cef_request.h"

namespace {

class Request : public CefRequest {
public:
    CefString GetURL() override { return url_; }
    void SetURL(const CefString& url) override { url_ = url; }
    CefString GetMethod() override { return method_; }
    void SetMethod(const CefString& method) override { method_ = method; }

private:
    CefString url_;
    CefString method_ = "GET";

    IMPLEMENT_REFCOUNTING(Request);
};

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create() { return new Request(); }
