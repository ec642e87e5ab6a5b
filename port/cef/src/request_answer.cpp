#include "port/cef/src/request_answer.h"

#include <strings.h>

#include "port/cef/src/base64.h"
#include "port/cef/src/json_text.h"

namespace cef_port {
namespace {

// Header names and values travel in an HTTP header block: a line break would split it.
bool IsHeaderSafe(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// Reads the body into out until it ends or out holds more than cap bytes; true when it ended.
// length is what the handler announced (-1: unknown).
bool ReadBody(CefResourceHandler& handler, int64_t length, int64_t cap, std::string* out) {
    const size_t kChunk = 65536;
    for (;;) {
        int64_t want = static_cast<int64_t>(kChunk);
        if (length >= 0) {
            const int64_t left = length - static_cast<int64_t>(out->size());
            if (left <= 0) return true;
            if (left < want) want = left;
        }
        if (static_cast<int64_t>(out->size()) > cap) return false;
        const size_t at = out->size();
        out->resize(at + static_cast<size_t>(want));
        int got = 0;
        // A handler that says "more" but gives nothing would wait for a callback this
        // stand-in does not have: the body ends there.
        if (!handler.ReadResponse(&(*out)[at], static_cast<int>(want), got) || got <= 0) {
            out->resize(at);
            return true;
        }
        if (got > want) got = static_cast<int>(want);
        out->resize(at + static_cast<size_t>(got));
    }
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// ,"<key>":[{"name":...,"value":...},...]
void AppendHeaders(std::string& p, const char* key, const Headers& headers) {
    p += ",\"";
    p += key;
    p += "\":[";
    const char* separator = "";
    for (const auto& header : headers) {
        p += separator;
        separator = ",";
        p += "{\"name\":";
        AppendJsonString(p, header.first);
        p += ",\"value\":";
        AppendJsonString(p, header.second);
        p += '}';
    }
    p += ']';
}

// The answer with the body inline, Base64 written straight into the message.
void Fulfil(DevToolsCall& call, const StreamedResponse& r, const std::string& body) {
    std::string& p = call.params;
    call.method = "Fetch.fulfillRequest";
    call.status = r.status;
    p.reserve(p.size() + 256 + body.size() / 3 * 4 + 4);
    p += ",\"responseCode\":" + std::to_string(r.status);
    if (!r.phrase.empty()) {
        p += ",\"responsePhrase\":";
        AppendJsonString(p, r.phrase);
    }
    AppendHeaders(p, "responseHeaders", r.headers);
    p += ",\"body\":\"";
    Base64Append(p, body.data(), body.size());
    p += "\"}";
}

// Sends the request on to the body server's address for it. The page's headers go along, and
// one more: Chromium's HTTP cache would otherwise write every such body to its disk (each
// address is asked for once, so for nothing, and the page's own responses are never kept
// there). The cache steps aside for a request that carries a condition it cannot check, and
// the body server takes no notice of the condition. Telling the cache in the response instead
// (no-store) would show the page a header its small responses lack, and would keep its page
// out of the back/forward cache.
void ContinueTo(DevToolsCall& call, const PausedRequest& request, const std::string& url,
                int status) {
    std::string& p = call.params;
    call.method = "Fetch.continueRequest";
    call.status = status;
    call.body_address = url;
    p += ",\"url\":";
    AppendJsonString(p, url);
    Headers headers;
    for (const auto& header : request.headers) {
        if (strcasecmp(header.first.c_str(), "If-Match") != 0) headers.push_back(header);
    }
    headers.emplace_back("If-Match", "*");
    AppendHeaders(p, "headers", headers);
    p += '}';
}

DevToolsCall Begin(const PausedRequest& request) {
    DevToolsCall call;
    call.params = "{\"requestId\":";
    AppendJsonString(call.params, request.id);
    return call;
}

}  // namespace

bool AnswerRestartedRequest(const PausedRequest& request, BodyStreamServer& streams,
                            DevToolsCall* call) {
    if (request.key.empty()) return false;
    int status = 0;
    const std::string url = streams.OfferedFor(request.key, &status);
    if (url.empty()) return false;
    *call = Begin(request);
    ContinueTo(*call, request, url, status);
    return true;
}

DevToolsCall AnswerPausedRequest(const PausedRequest& request,
                                 CefRefPtr<CefResourceHandler> handler, BodyStreamServer* streams) {
    DevToolsCall call = Begin(request);
    if (!handler) {
        call.method = "Fetch.continueRequest";
        call.params += '}';
        return call;
    }

    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = -1;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);

    StreamedResponse r;
    if (!redirect.empty()) {
        r.status = 302;
        r.phrase = "Found";
        if (IsHeaderSafe(redirect.ToString())) r.headers.emplace_back("Location", redirect);
        Fulfil(call, r, std::string());
        return call;
    }

    r.status = response->GetStatus();
    // Chromium refuses a response without a valid HTTP status, and an informational one would
    // leave it waiting for the real response; CEF reads 0 as success.
    if (r.status < 200 || r.status > 999) r.status = 200;
    const std::string phrase = response->GetStatusText().ToString();
    if (IsHeaderSafe(phrase)) r.phrase = phrase;

    bool has_type = false;
    CefResponse::HeaderMap map;
    response->GetHeaderMap(map);
    for (const auto& entry : map) {
        const std::string name = entry.first.ToString();
        const std::string value = entry.second.ToString();
        if (name.empty() || !IsHeaderSafe(name) || !IsHeaderSafe(value)) continue;
        if (strcasecmp(name.c_str(), "Content-Type") == 0) has_type = true;
        r.headers.emplace_back(name, value);
    }
    const std::string mime = response->GetMimeType().ToString();
    if (!has_type && !mime.empty() && IsHeaderSafe(mime))
        r.headers.emplace_back("Content-Type", mime);

    // A response to HEAD has no body, whatever its size: the page sees the same either way.
    if (request.method == "HEAD") {
        Fulfil(call, r, std::string());
        return call;
    }

    // A body known to be large is not read here at all; one of unknown length is read until
    // it proves small, or large (what was read then goes first).
    std::string body;
    const bool large =
        length > kLargestInlineBody || !ReadBody(*handler, length, kLargestInlineBody, &body);
    if (!large) {
        Fulfil(call, r, body);
        return call;
    }
    if (streams) {
        StreamedResponse streamed = r;
        streamed.length = length;
        streamed.head = std::move(body);
        streamed.handler = handler;
        streamed.request_key = request.key;
        const int status = streamed.status;
        const std::string url = streams->Offer(std::move(streamed));
        if (!url.empty()) {
            ContinueTo(call, request, url, status);
            return call;
        }
        body = std::move(streamed.head);
    }
    if (length <= kLargestFallbackBody && ReadBody(*handler, length, kLargestFallbackBody, &body)) {
        Fulfil(call, r, body);
        return call;
    }
    StreamedResponse refused;
    refused.status = 503;
    refused.phrase = "Service Unavailable";
    Fulfil(call, refused, std::string());
    return call;
}

}  // namespace cef_port
