// A resource handler that serves a fixed response and a stream as the body.
#pragma once

#include "include/cef_resource_handler.h"
#include "include/cef_stream.h"

class CefStreamResourceHandler : public CefResourceHandler {
public:
    CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);
    // mime_type must not be empty and stream must not be null.
    CefStreamResourceHandler(int status_code, const CefString& status_text,
                             const CefString& mime_type, CefResponse::HeaderMap header_map,
                             CefRefPtr<CefStreamReader> stream);

    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                            CefString& redirectUrl) override;
    bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read) override;

    int status_code() const { return status_code_; }
    const CefString& status_text() const { return status_text_; }
    const CefString& mime_type() const { return mime_type_; }
    const CefResponse::HeaderMap& header_map() const { return header_map_; }

private:
    const int status_code_;
    const CefString status_text_;
    const CefString mime_type_;
    const CefResponse::HeaderMap header_map_;
    const CefRefPtr<CefStreamReader> stream_;

    IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};
