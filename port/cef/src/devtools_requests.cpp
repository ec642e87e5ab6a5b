// Requests to Chromium's debugging server. With web security off any page could read its target
// list, open targets and close the application's: only the developer tools' front end that
// ShowDevTools opens, which is served from there and talks to it, may use it. Runs on the pipe's
// reader thread.
#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"
#include "port/cef/src/devtools_address.h"

namespace cef_port {
namespace {

std::string Text(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

bool BrowserProcess::OnDevToolsRequest(const Json::Value& params) {
    const std::string request_id = Text(params["requestId"]);
    if (request_id.empty() || !NamesDevToolsServer(Text(params["request"]["url"]), debugging_port_))
        return false;
    // Chromium names the frame whose loader made the request (an about:blank frame's is its
    // parent's, a worker's its owner's).
    const std::string frame_id = Text(params["frameId"]);
    CefRefPtr<BrowserImpl> browser = frame_id.empty() ? nullptr : books_.BrowserOfFrame(frame_id);
    const bool tools = browser && browser->IsDevTools();
    Json::Value answer(Json::objectValue);
    answer["requestId"] = request_id;
    if (!tools) answer["errorReason"] = "BlockedByClient";
    Send(tools ? "Fetch.continueRequest" : "Fetch.failRequest", answer);
    return true;
}

}  // namespace cef_port
