/*
 * A plain reference-counted value holder behind CefResponse::Create: each getter returns what its
 * setter last stored, and the header map is copied whole both ways.
 */
#include "include/cef_response.h"

namespace {

class Response : public CefResponse {
public:
    int GetStatus() override { return status_; }
    void SetStatus(int status) override { status_ = status; }
    CefString GetStatusText() override { return status_text_; }
    void SetStatusText(const CefString& text) override { status_text_ = text; }
    CefString GetMimeType() override { return mime_type_; }
    void SetMimeType(const CefString& type) override { mime_type_ = type; }
    void GetHeaderMap(HeaderMap& map) override { map = headers_; }
    void SetHeaderMap(const HeaderMap& map) override { headers_ = map; }

private:
    // Status stays 0 until set; AnswerPausedRequest turns 0, like any status outside 200 to 999,
    // into 200.
    int status_ = 0;
    CefString status_text_;
    CefString mime_type_;
    HeaderMap headers_;

    IMPLEMENT_REFCOUNTING(Response);
};

}  // namespace

CefRefPtr<CefResponse> CefResponse::Create() { return new Response(); }
