// How a paused request is answered: the DevTools call that gives the page a resource handler's
// response (Fetch.fulfillRequest), hands a large body to the body stream server
// (Fetch.continueRequest to its one-time address), or lets Chromium load the request itself
// (Fetch.continueRequest alone).
#pragma once

#include <cstdint>
#include <string>

#include "include/cef_resource_handler.h"
#include "port/cef/src/body_stream_server.h"

namespace cef_port {

// A body longer than this travels through the body stream server: one protocol message holds
// its Base64 text whole, and Chromium closes the pipe when unread messages pass 100 MiB.
constexpr int64_t kLargestInlineBody = 16 << 10;
// Without a body stream server, bodies up to this size still go inline; a larger one is
// refused with 503.
constexpr int64_t kLargestFallbackBody = 48 << 20;

struct DevToolsCall {
    std::string method;
    // The call's parameters as compact JSON text, written once straight from the body.
    std::string params;
    // The status the page sees; 0 when Chromium loads the request itself.
    int status = 0;
};

// Reads handler's response (status, status text, MIME type as Content-Type unless the handler
// gave one, its headers) and builds the call for request_id. A null handler continues the
// request; a redirect answers 302 with Location. streams may be null: every body then goes
// inline, up to kLargestFallbackBody.
DevToolsCall AnswerPausedRequest(const std::string& request_id,
                                 CefRefPtr<CefResourceHandler> handler, BodyStreamServer* streams);

}  // namespace cef_port
