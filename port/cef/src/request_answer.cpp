#include "request_answer.h"

#include <strings.h>

#include "base64.h"

namespace cef_port {
namespace {

Json::Value Header(const std::string& name, const std::string& value) {
    Json::Value header(Json::objectValue);
    header["name"] = name;
    header["value"] = value;
    return header;
}

// Header names and values travel in an HTTP header block: a line break would split it.
bool IsHeaderSafe(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

std::string ReadBody(CefResourceHandler& handler, int64_t length) {
    std::string body;
    char chunk[65536];
    for (;;) {
        int want = static_cast<int>(sizeof chunk);
        if (length >= 0) {
            const int64_t left = length - static_cast<int64_t>(body.size());
            if (left <= 0) break;
            if (left < want) want = static_cast<int>(left);
        }
        int got = 0;
        // A handler that says "more" but gives nothing would wait for a callback this
        // stand-in does not have: the body ends there.
        if (!handler.ReadResponse(chunk, want, got) || got <= 0) break;
        if (got > want) got = want;
        body.append(chunk, static_cast<size_t>(got));
    }
    return body;
}

}  // namespace

DevToolsCall AnswerPausedRequest(const std::string& request_id,
                                 CefRefPtr<CefResourceHandler> handler) {
    DevToolsCall call;
    call.params = Json::Value(Json::objectValue);
    call.params["requestId"] = request_id;
    if (!handler) {
        call.method = "Fetch.continueRequest";
        return call;
    }

    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = -1;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);

    Json::Value headers(Json::arrayValue);
    call.method = "Fetch.fulfillRequest";
    if (!redirect.empty()) {
        call.params["responseCode"] = 302;
        call.params["responsePhrase"] = "Found";
        if (IsHeaderSafe(redirect.ToString())) headers.append(Header("Location", redirect));
        call.params["responseHeaders"] = headers;
        call.params["body"] = "";
        return call;
    }

    int status = response->GetStatus();
    // Chromium refuses a response without a valid HTTP status; CEF reads 0 as success.
    if (status < 100 || status > 999) status = 200;
    call.params["responseCode"] = status;
    const std::string phrase = response->GetStatusText().ToString();
    if (!phrase.empty() && IsHeaderSafe(phrase)) call.params["responsePhrase"] = phrase;

    bool has_type = false;
    CefResponse::HeaderMap map;
    response->GetHeaderMap(map);
    for (const auto& entry : map) {
        const std::string name = entry.first.ToString();
        const std::string value = entry.second.ToString();
        if (name.empty() || !IsHeaderSafe(name) || !IsHeaderSafe(value)) continue;
        if (strcasecmp(name.c_str(), "Content-Type") == 0) has_type = true;
        headers.append(Header(name, value));
    }
    const std::string mime = response->GetMimeType().ToString();
    if (!has_type && !mime.empty() && IsHeaderSafe(mime))
        headers.append(Header("Content-Type", mime));
    call.params["responseHeaders"] = headers;
    call.params["body"] = Base64Encode(ReadBody(*handler, length));
    return call;
}

}  // namespace cef_port
