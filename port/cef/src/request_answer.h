// How a paused request is answered: the DevTools call that gives the page a resource handler's
// response (Fetch.fulfillRequest), hands a large body to the body stream server
// (Fetch.continueRequest to its one-time address), or lets Chromium load the request itself
// (Fetch.continueRequest alone).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_resource_handler.h"
#include "port/cef/src/body_stream_server.h"

namespace cef_port {

// A body longer than this travels through the body stream server: one protocol message holds
// its Base64 text whole, and Chromium closes the pipe when unread messages pass 100 MiB. Below
// it, one message costs less than the second connection: Chromium takes a body inside a message
// at only tens of MB/s, while the way through the server costs a whole loopback fetch more;
// measured, the two meet between 100 and 200 KB.
constexpr int64_t kLargestInlineBody = 128 << 10;
// Without a body stream server, bodies up to this size still go inline; a larger one is
// refused with 503.
constexpr int64_t kLargestFallbackBody = 48 << 20;

struct DevToolsCall {
    std::string method;
    // The call's parameters as compact JSON text, written once straight from the body.
    std::string params;
    // The status the page sees; 0 when Chromium loads the request itself.
    int status = 0;
    // The body stream server's address the request is sent on to, when it is.
    std::string body_address;
};

// What an answer needs of the paused request besides its handler.
struct PausedRequest {
    // Fetch's id for this pause.
    std::string id;
    std::string method;
    // The page's request across Chromium's own restarts of it (its session and network id);
    // empty when Chromium names none.
    std::string key;
    // The headers Chromium would send, as the pause reported them.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Reads handler's response (status, status text, MIME type as Content-Type unless the handler
// gave one, its headers) and builds the call for request. A null handler continues the
// request; a redirect answers 302 with Location; HEAD is answered without a body, which is not
// read. streams may be null: every body then goes inline, up to kLargestFallbackBody. Whichever
// way the body goes, the page sees the same response.
DevToolsCall AnswerPausedRequest(const PausedRequest& request,
                                 CefRefPtr<CefResourceHandler> handler, BodyStreamServer* streams);

// Chromium starts some requests again after a first try that did not reach the server (a font
// is first looked for in the cache alone): when a body was offered for this request and is
// still waiting, the new try goes to the same address, without asking the handler again.
// False when there is no such body.
bool AnswerRestartedRequest(const PausedRequest& request, BodyStreamServer& streams,
                            DevToolsCall* call);

}  // namespace cef_port
