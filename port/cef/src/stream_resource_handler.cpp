/*
 * Serves a fixed status, status text, MIME type and header map, with the body drawn from a stream
 * reader. GetResponseHeaders fills the response and, for a stream that does not block, measures
 * what remains by seeking to its end and back; ReadResponse then copies bytes straight from the
 * stream until it yields none.
 */
#include "include/wrapper/cef_stream_resource_handler.h"

#include <cstdio>

namespace {

// What is left of a stream that can tell it without being read (one in memory): lets the
// response carry its length, so that the page sees the total while it loads.
int64_t RemainingLength(CefStreamReader& stream) {
    // A stream that may block is not measured, so the length stays unknown (-1). At position 40 of
    // a 100-byte stream this gives 60; a failed Tell or Seek also gives -1.
    if (stream.MayBlock()) return -1;
    const int64_t at = stream.Tell();
    if (at < 0 || stream.Seek(0, SEEK_END) != 0) return -1;
    const int64_t end = stream.Tell();
    if (stream.Seek(at, SEEK_SET) != 0) return -1;
    return end >= at ? end - at : -1;
}

}  // namespace

// The two-argument form answers 200 OK with no extra headers.
CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type,
                                                   CefRefPtr<CefStreamReader> stream)
    : CefStreamResourceHandler(200, "OK", mime_type, CefResponse::HeaderMap(), stream) {}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code, const CefString& status_text,
                                                   const CefString& mime_type,
                                                   CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_code_(status_code),
      status_text_(status_text),
      mime_type_(mime_type),
      header_map_(std::move(header_map)),
      stream_(stream) {}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                                  int64_t& response_length,
                                                  CefString& redirectUrl) {
    response->SetStatus(status_code_);
    response->SetStatusText(status_text_);
    response->SetMimeType(mime_type_);
    response->SetHeaderMap(header_map_);
    response_length = stream_ ? RemainingLength(*stream_) : -1;
    redirectUrl.clear();
}

bool CefStreamResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read) {
    bytes_read = 0;
    if (!stream_ || bytes_to_read <= 0) return false;
    bytes_read = static_cast<int>(stream_->Read(data_out, 1, static_cast<size_t>(bytes_to_read)));
    // False once the stream yields 0 bytes, which AnswerPausedRequest's body reading takes as the
    // end of the body.
    return bytes_read > 0;
}
