// Asks a ClientHandler for the handler of one request and reads back what it would serve.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cef/client_handler.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/wrapper/cef_stream_resource_handler.h"

struct served_response {
    bool handled = false;  // false: the request is left to the browser's own loading
    int status = 0;
    std::string status_text;
    std::string mime_type;
    CefResponse::HeaderMap headers;
    std::string body;
};

// A frame as far as the virtual domain looks at it: the address of its document.
class document_frame : public CefFrame {
public:
    explicit document_frame(std::string url) : url_(std::move(url)) {}
    void LoadURL(const CefString&) override {}
    void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
    bool IsMain() override { return true; }
    CefString GetURL() override { return url_; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

private:
    std::string url_;
    IMPLEMENT_REFCOUNTING(document_frame);
};

// Where a request comes from: the address of its frame's document, whether it loads a frame's
// document (a navigation), the origin the browser committed for the document or worker that
// made it (or started the navigation), and whether it follows a redirect. By default a script
// call of the application's start page.
struct request_sender {
    request_sender(std::string frame_url = "http://quarnel.local/local_static/index.html?a=1&b=2",
                   ResourceType type = RT_SUB_RESOURCE,
                   std::string initiator = "http://quarnel.local", bool redirect = false)
        : frame_url(std::move(frame_url)),
          type(type),
          initiator(std::move(initiator)),
          redirect(redirect) {}
    std::string frame_url;
    ResourceType type;
    std::string initiator;
    bool redirect;
};

inline served_response serve_request(ClientHandler& handler, const std::string& url,
                                     const std::string& method = "GET",
                                     const request_sender& sender = request_sender()) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetMethod(method);
    request->SetResourceType(sender.type);
    request->SetInitiatorOrigin(sender.initiator);
    request->SetRedirect(sender.redirect);
    served_response out;
    CefRefPtr<CefResourceHandler> resource =
        handler.GetResourceHandler(nullptr, new document_frame(sender.frame_url), request);
    if (!resource) return out;
    out.handled = true;
    auto* stream = dynamic_cast<CefStreamResourceHandler*>(resource.get());
    if (stream == nullptr) return out;
    out.status = stream->status_code();
    out.status_text = stream->status_text().ToString();
    out.mime_type = stream->mime_type().ToString();
    out.headers = stream->header_map();
    char chunk[4096];
    int got = 0;
    while (resource->ReadResponse(chunk, sizeof chunk, got)) out.body.append(chunk, got);
    return out;
}

// One local_static request and what must come of it: no handler, or 200 "ok" with no header,
// the MIME type and the body.
struct static_case {
    const char* name;
    std::string url;
    bool handled;
    const char* mime_type;
    const char* body;
};

// Asks for every case through get and checks its answer.
template <typename Get>
void expect_static_answers(const std::vector<static_case>& cases, Get get) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const served_response r = get(c.url);
        ASSERT_EQ(c.handled, r.handled);
        if (!c.handled) continue;
        EXPECT_EQ(200, r.status);
        EXPECT_EQ("ok", r.status_text);
        EXPECT_EQ(c.mime_type, r.mime_type);
        EXPECT_TRUE(r.headers.empty());
        EXPECT_EQ(c.body, r.body);
    }
}
