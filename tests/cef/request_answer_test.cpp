// Answers to paused requests, built from resource handlers.
#include <gtest/gtest.h>

#include "base64.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "request_answer.h"

namespace {

using cef_port::AnswerPausedRequest;
using cef_port::Base64Encode;

TEST(Base64, EncodesEveryTailLength) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

CefRefPtr<CefResourceHandler> Stream(int status, const std::string& text, const std::string& mime,
                                     CefResponse::HeaderMap headers, std::string body) {
    return new CefStreamResourceHandler(status, text, mime, headers,
                                        CefStreamReader::CreateForData(&body[0], body.size()));
}

std::string HeaderValue(const Json::Value& params, const std::string& name, int* count) {
    std::string value;
    *count = 0;
    for (const auto& h : params["responseHeaders"]) {
        if (h["name"].asString() != name) continue;
        ++*count;
        value = h["value"].asString();
    }
    return value;
}

TEST(RequestAnswer, NoHandlerLetsChromiumLoadIt) {
    auto call = AnswerPausedRequest("job-1", nullptr);
    EXPECT_EQ(call.method, "Fetch.continueRequest");
    EXPECT_EQ(call.params["requestId"].asString(), "job-1");
    EXPECT_EQ(call.params.size(), 1u);
}

TEST(RequestAnswer, StreamHandlerFulfilsWithStatusTypeHeadersAndBody) {
    CefResponse::HeaderMap headers;
    headers.insert({"Content-Length", "8"});
    auto call = AnswerPausedRequest(
        "job-2", Stream(200, "ok", "application/json;charset=UTF-8", headers, "{\"a\":1}\n"));
    EXPECT_EQ(call.method, "Fetch.fulfillRequest");
    EXPECT_EQ(call.params["requestId"].asString(), "job-2");
    EXPECT_EQ(call.params["responseCode"].asInt(), 200);
    EXPECT_EQ(call.params["responsePhrase"].asString(), "ok");
    int n;
    EXPECT_EQ(HeaderValue(call.params, "Content-Type", &n), "application/json;charset=UTF-8");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(HeaderValue(call.params, "Content-Length", &n), "8");
    EXPECT_EQ(call.params["body"].asString(), Base64Encode("{\"a\":1}\n"));
}

TEST(RequestAnswer, HeaderEdgeCases) {
    struct Case {
        const char* name;
        int status;
        CefResponse::HeaderMap headers;
        int want_status;
        const char* want_type;
        int type_headers;
        bool has_injected;
    };
    const Case cases[] = {
        // The handler's own Content-Type wins over the MIME type, without a second one.
        {"OwnType", 200, {{"Content-Type", "text/plain"}}, 200, "text/plain", 1, false},
        {"OwnTypeAnyCase", 200, {{"content-type", "text/plain"}}, 200, "", 0, false},
        // A line break would split the header block: the header is left out.
        {"LineBreak", 200, {{"X-Bad", "a\r\nSet-Cookie: b"}}, 200, "text/css", 1, false},
        // CEF reads an unset status as success.
        {"NoStatus", 0, {}, 200, "text/css", 1, false},
        {"NotFound", 404, {}, 404, "text/css", 1, false},
    };
    for (const auto& c : cases) {
        auto call = AnswerPausedRequest("j", Stream(c.status, "x", "text/css", c.headers, "b"));
        EXPECT_EQ(call.params["responseCode"].asInt(), c.want_status) << c.name;
        int n;
        EXPECT_EQ(HeaderValue(call.params, "Content-Type", &n), c.want_type) << c.name;
        EXPECT_EQ(n, c.type_headers) << c.name;
        EXPECT_EQ(HeaderValue(call.params, "X-Bad", &n), "") << c.name;
        EXPECT_EQ(HeaderValue(call.params, "Set-Cookie", &n), "") << c.name;
    }
}

// A handler that redirects, or that tells the body's length and offers more.
class ScriptedHandler : public CefResourceHandler {
public:
    ScriptedHandler(std::string redirect, int64_t length)
        : redirect_(std::move(redirect)), length_(length) {}
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length,
                            CefString& redirect) override {
        response->SetStatus(200);
        response->SetMimeType("text/plain");
        length = length_;
        redirect = redirect_;
    }
    bool ReadResponse(void* out, int want, int& read) override {
        std::memset(out, 'x', static_cast<size_t>(want));
        read = want;
        return true;
    }

private:
    std::string redirect_;
    int64_t length_;
    IMPLEMENT_REFCOUNTING(ScriptedHandler);
};

TEST(RequestAnswer, RedirectAnswersFoundWithLocation) {
    auto call = AnswerPausedRequest("j", new ScriptedHandler("http://app.test/next", -1));
    EXPECT_EQ(call.params["responseCode"].asInt(), 302);
    int n;
    EXPECT_EQ(HeaderValue(call.params, "Location", &n), "http://app.test/next");
    EXPECT_EQ(call.params["body"].asString(), "");
}

TEST(RequestAnswer, GivenLengthEndsAnEndlessBody) {
    auto call = AnswerPausedRequest("j", new ScriptedHandler("", 100000));
    EXPECT_EQ(call.params["body"].asString(), Base64Encode(std::string(100000, 'x')));
}

}  // namespace
