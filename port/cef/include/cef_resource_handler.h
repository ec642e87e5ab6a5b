// A handler that answers one resource request in the browser's place.
#pragma once

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

class CefResourceHandler : public virtual CefBase {
public:
    // Fills in status, status text, MIME type and headers; response_length is the body's size,
    // or -1 when unknown. A non-empty redirectUrl redirects the request.
    virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                    CefString& redirectUrl) = 0;
    // Copies up to bytes_to_read body bytes into data_out; false once the body is done.
    virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read) = 0;
};
