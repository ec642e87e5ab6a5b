// How a paused request is answered: the DevTools call that gives the page a resource handler's
// response (Fetch.fulfillRequest), or lets Chromium load it itself (Fetch.continueRequest).
#pragma once

#include <json/json.h>

#include <string>

#include "include/cef_resource_handler.h"

namespace cef_port {

struct DevToolsCall {
    std::string method;
    Json::Value params;
};

// Reads handler's whole response (status, status text, MIME type as Content-Type unless the
// handler gave one, its headers, the body) and builds the call for request_id. A null handler
// continues the request; a redirect answers 302 with Location.
DevToolsCall AnswerPausedRequest(const std::string& request_id,
                                 CefRefPtr<CefResourceHandler> handler);

}  // namespace cef_port
