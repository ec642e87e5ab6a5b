// Answers to paused requests, built from resource handlers: inline bodies, and large ones
// through the body stream server, read back over a real loopback connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "port/cef/src/base64.h"
#include "port/cef/src/devtools_client.h"
#include "port/cef/src/json_text.h"
#include "port/cef/src/request_answer.h"

namespace {

using cef_port::AnswerPausedRequest;
using cef_port::Base64Encode;
using cef_port::BodyStreamServer;
using cef_port::DevToolsCall;

// Input lengths 0, 1, 2 and 3 (mod 3) cover no padding, "==" and "=". The last case checks that a
// NUL byte and bytes at or above 0x80 are encoded as data, so the encoder neither stops at NUL nor
// sign-extends.
TEST(Base64, EncodesEveryTailLength) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

// Each rejected byte comes back as one copy of the same three-byte sequence. The two-byte pair
// gives two copies, the cut sequence after "a" gives two, and the three-byte surrogate gives
// three.
TEST(JsonText, StringsAlwaysParseBackToTheirText) {
    const struct {
        std::string in;
        std::string back;  // what a JSON reader gets
    } cases[] = {
        {"plain", "plain"},
        {"quote\" back\\slash", "quote\" back\\slash"},
        {std::string("nul\0tab\tline\n", 13), std::string("nul\0tab\tline\n", 13)},
        {"\xe7\xbd\x91\xe5\x9d\x80 \xf0\x9f\x98\x80", "\xe7\xbd\x91\xe5\x9d\x80 \xf0\x9f\x98\x80"},
        // Not UTF-8: a GBK byte pair, a cut sequence, an overlong '/', a surrogate.
        {"\xcd\xf8", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"a\xe7\xbd", "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        std::string text;
        cef_port::AppendJsonString(text, c.in);
        Json::Value value;
        // Wrapping the written literal in brackets makes a complete JSON array, so value[0] holds
        // exactly what a JSON reader decodes from it.
        ASSERT_TRUE(cef_port::ParseJson("[" + text + "]", &value)) << text;
        EXPECT_EQ(value[0].asString(), c.back) << text;
    }
}

// Builds a CEF stream handler that answers with the given status, phrase, MIME type, header map
// and body text.
CefRefPtr<CefResourceHandler> Stream(int status, const std::string& text, const std::string& mime,
                                     CefResponse::HeaderMap headers, std::string body) {
    return new CefStreamResourceHandler(status, text, mime, headers,
                                        CefStreamReader::CreateForData(&body[0], body.size()));
}

// Only the id and method are set; key and headers stay empty, so these requests match no earlier
// offer.
cef_port::PausedRequest Get(const std::string& id) {
    cef_port::PausedRequest request;
    request.id = id;
    request.method = "GET";
    return request;
}

// On a parse failure the test fails with the first 200 characters, and the returned null value
// makes later field lookups come back empty.
Json::Value Params(const DevToolsCall& call) {
    Json::Value params;
    EXPECT_TRUE(cef_port::ParseJson(call.params, &params)) << call.params.substr(0, 200);
    return params;
}

// Matches names exactly and case-sensitively, and returns the last match's value with the number
// of matches in *count. For example, a lowercase "content-type" header is not counted when asking
// for "Content-Type", which gives "" and 0.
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

// With no handler the request goes on unchanged: a continue carrying only requestId, and status 0
// because no response was made.
TEST(RequestAnswer, NoHandlerLetsChromiumLoadIt) {
    auto call = AnswerPausedRequest(Get("job-1"), nullptr, nullptr);
    EXPECT_EQ(call.method, "Fetch.continueRequest");
    const Json::Value params = Params(call);
    EXPECT_EQ(params["requestId"].asString(), "job-1");
    EXPECT_EQ(params.size(), 1u);
    EXPECT_EQ(call.status, 0);
}

TEST(RequestAnswer, StreamHandlerFulfilsWithStatusTypeHeadersAndBody) {
    CefResponse::HeaderMap headers;
    headers.insert({"Content-Length", "8"});
    // The MIME type becomes the single Content-Type header, and the body travels base64-encoded in
    // the message.
    auto call = AnswerPausedRequest(
        Get("job-2"), Stream(200, "ok", "application/json;charset=UTF-8", headers, "{\"a\":1}\n"),
        nullptr);
    EXPECT_EQ(call.method, "Fetch.fulfillRequest");
    EXPECT_EQ(call.status, 200);
    const Json::Value params = Params(call);
    EXPECT_EQ(params["requestId"].asString(), "job-2");
    EXPECT_EQ(params["responseCode"].asInt(), 200);
    EXPECT_EQ(params["responsePhrase"].asString(), "ok");
    int n;
    EXPECT_EQ(HeaderValue(params, "Content-Type", &n), "application/json;charset=UTF-8");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(HeaderValue(params, "Content-Length", &n), "8");
    EXPECT_EQ(params["body"].asString(), Base64Encode("{\"a\":1}\n"));
}

TEST(RequestAnswer, HeaderEdgeCases) {
    struct Case {
        const char* name;
        int status;
        CefResponse::HeaderMap headers;
        int want_status;
        const char* want_type;
        int type_headers;
    };
    // In OwnTypeAnyCase the handler's lowercase header already names the type, so no
    // "Content-Type" is added, and an exact-case lookup finds none. The match therefore ignores
    // case.
    const Case cases[] = {
        // The handler's own Content-Type wins over the MIME type, without a second one.
        {"OwnType", 200, {{"Content-Type", "text/plain"}}, 200, "text/plain", 1},
        {"OwnTypeAnyCase", 200, {{"content-type", "text/plain"}}, 200, "", 0},
        // A line break would split the header block: the header is left out.
        {"LineBreak", 200, {{"X-Bad", "a\r\nSet-Cookie: b"}}, 200, "text/css", 1},
        // CEF reads an unset status as success.
        {"NoStatus", 0, {}, 200, "text/css", 1},
        {"NotFound", 404, {}, 404, "text/css", 1},
        // A value that is not UTF-8 still gives a message Chromium can read.
        {"NotUtf8", 200, {{"X-Name", "\xcd\xf8"}}, 200, "text/css", 1},
    };
    // Each handler is given "text/css" as its MIME type, so that value shows wherever the handler
    // sets no type of its own.
    for (const auto& c : cases) {
        auto call = AnswerPausedRequest(Get("j"), Stream(c.status, "x", "text/css", c.headers, "b"),
                                        nullptr);
        const Json::Value params = Params(call);
        EXPECT_EQ(params["responseCode"].asInt(), c.want_status) << c.name;
        EXPECT_EQ(call.status, c.want_status) << c.name;
        int n;
        EXPECT_EQ(HeaderValue(params, "Content-Type", &n), c.want_type) << c.name;
        EXPECT_EQ(n, c.type_headers) << c.name;
        // Both lookups must be empty in every case: in LineBreak, neither the bad header nor the
        // cookie line hidden in its value may reach the message.
        EXPECT_EQ(HeaderValue(params, "X-Bad", &n), "") << c.name;
        EXPECT_EQ(HeaderValue(params, "Set-Cookie", &n), "") << c.name;
    }
}

// A handler that redirects, or that tells the body's length (or not) and gives a counted
// number of bytes of a pattern; it notes its own end.
class ScriptedHandler : public CefResourceHandler {
public:
    // A length of -1 announces an unknown length. gives defaults to INT64_MAX, an endless body.
    // gone, when given, is set on destruction so a test can see that the handler was released.
    ScriptedHandler(std::string redirect, int64_t length, int64_t gives = INT64_MAX,
                    std::atomic<bool>* gone = nullptr)
        : redirect_(std::move(redirect)), length_(length), gives_(gives), gone_(gone) {}
    ~ScriptedHandler() override {
        if (gone_) *gone_ = true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length,
                            CefString& redirect) override {
        response->SetStatus(200);
        response->SetMimeType("text/plain");
        length = length_;
        redirect = redirect_;
    }
    // Hands out min(want, gives_ - given_) bytes. For example, with gives_ 10, given_ 8 and want
    // 4, it gives 2; the next call gives 0 and returns false, which ends the body.
    bool ReadResponse(void* out, int want, int& read) override {
        read = static_cast<int>(std::min<int64_t>(want, gives_ - given_));
        for (int i = 0; i < read; ++i) static_cast<char*>(out)[i] = Byte(given_ + i);
        given_ += read;
        return read > 0;
    }
    // The at >> 12 term shifts the pattern every 4096 bytes, so a repeated or misplaced block is
    // caught. Byte(0) is 0, while Byte(4096) is (28672 + 1) mod 256 = 1, although at * 7 alone
    // would give 0 again.
    static char Byte(int64_t at) { return static_cast<char>(at * 7 + (at >> 12)); }

private:
    std::string redirect_;
    int64_t length_;
    int64_t gives_;
    int64_t given_ = 0;
    std::atomic<bool>* gone_;
    IMPLEMENT_REFCOUNTING(ScriptedHandler);
};

// Compares the body with the pattern starting at offset from; an empty body passes.
bool IsPattern(const std::string& body, int64_t from = 0) {
    for (size_t i = 0; i < body.size(); ++i)
        if (body[i] != ScriptedHandler::Byte(from + static_cast<int64_t>(i))) return false;
    return true;
}

std::string PatternBody(size_t size) {
    std::string b(size, '\0');
    for (size_t i = 0; i < size; ++i) b[i] = ScriptedHandler::Byte(static_cast<int64_t>(i));
    return b;
}

// The announced length is -1, and the redirect alone decides the answer: a 302 with the target in
// Location and no body.
TEST(RequestAnswer, RedirectAnswersFoundWithLocation) {
    auto call =
        AnswerPausedRequest(Get("j"), new ScriptedHandler("http://app.test/next", -1), nullptr);
    const Json::Value params = Params(call);
    EXPECT_EQ(params["responseCode"].asInt(), 302);
    int n;
    EXPECT_EQ(HeaderValue(params, "Location", &n), "http://app.test/next");
    EXPECT_EQ(params["body"].asString(), "");
}

TEST(RequestAnswer, GivenLengthEndsAnEndlessBody) {
    // The handler never runs dry, so only the announced 100000 bytes bound what is read into the
    // body.
    auto call = AnswerPausedRequest(Get("j"), new ScriptedHandler("", 100000), nullptr);
    std::string body(100000, '\0');
    for (int i = 0; i < 100000; ++i) body[i] = ScriptedHandler::Byte(i);
    EXPECT_EQ(Params(call)["body"].asString(), Base64Encode(body));
}

TEST(RequestAnswer, WithoutStreamsLargeBodiesGoInlineUpToALimitThenAreRefused) {
    // 3 << 20 is 3145728 bytes, a multiple of 3, so its base64 text is exactly 3145728 / 3 * 4 =
    // 4194304 characters with no padding.
    const int64_t fits = 3 << 20;
    auto inline_call = AnswerPausedRequest(Get("j"), new ScriptedHandler("", -1, fits), nullptr);
    EXPECT_EQ(inline_call.method, "Fetch.fulfillRequest");
    EXPECT_EQ(Params(inline_call)["body"].asString().size(), static_cast<size_t>(fits / 3 * 4));

    // With no stream server, an endless body cannot go inline, so it is answered by a 503 fulfil
    // with an empty body rather than a continue.
    auto refused = AnswerPausedRequest(Get("j"), new ScriptedHandler("", -1), nullptr);
    EXPECT_EQ(refused.method, "Fetch.fulfillRequest");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(Params(refused)["body"].asString(), "");
}

// One HTTP exchange with the server: sends a request for path, reads until the server closes
// or max bytes have come.
std::string Fetch(int port, const std::string& path, size_t max = SIZE_MAX,
                  const std::string& method = "GET", const std::string& body = "") {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect returns text that no test expects, so the caller's assertions report it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "connect failed";
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    // The body may be larger than the socket takes before the server reads.
    std::thread writer([fd, request] {
        size_t at = 0;
        while (at < request.size()) {
            // MSG_NOSIGNAL stops a write to a closed connection from raising SIGPIPE, which would
            // end the test process.
            const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    });
    std::string response;
    char buffer[65536];
    // max is checked only between whole reads, so the result can pass max by up to one 64 KiB
    // buffer.
    while (response.size() < max) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        response.append(buffer, static_cast<size_t>(n));
    }
    // Shutting down before the join makes a writer that is blocked in send fail and leave its
    // loop, for example when reading stopped at max.
    shutdown(fd, SHUT_RDWR);
    writer.join();
    close(fd);
    return response;
}

struct Url {
    int port = 0;
    std::string path;
};

Url ParseUrl(const std::string& url) {
    Url u;
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
    const size_t slash = url.find('/', prefix.size());
    u.port = std::stoi(url.substr(prefix.size(), slash - prefix.size()));
    u.path = url.substr(slash);
    return u;
}

struct Answer {
    std::string head;
    std::string body;
};

// The head keeps the last header line's CRLF (end + 2), and the body starts after the blank line
// (end + 4). So "HTTP/1.1 200 ok\r\nA: b\r\n\r\nxyz" splits into "HTTP/1.1 200 ok\r\nA: b\r\n" and
// "xyz". With no blank line, everything is head.
Answer Split(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos) return {response, ""};
    return {response.substr(0, end + 2), response.substr(end + 4)};
}

// Polls up to 500 times at 10 ms, about five seconds in all, then returns a final check so that a
// late success still counts.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(BodyStreams, ResponseHeadIsTheHandlersOwnAndTheEndFramesTheBody) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        int64_t length;
        std::string want;
    } cases[] = {
        {"Known",
         {{"Content-Type", "text/css"}},
         7,
         "HTTP/1.1 200 ok\r\nContent-Type: text/css\r\n\r\n"},
        // The handler's length stays when it is the body's, and goes when it is not.
        {"OwnLength", {{"Content-Length", "7"}}, 7, "HTTP/1.1 200 ok\r\nContent-Length: 7\r\n\r\n"},
        {"WrongLength", {{"content-length", "1"}}, 7, "HTTP/1.1 200 ok\r\n\r\n"},
        {"LengthOfUnknown", {{"Content-Length", "7"}}, -1, "HTTP/1.1 200 ok\r\n\r\n"},
        // A coding would contradict what is sent; every other header stands as it is.
        {"Framing",
         {{"transfer-encoding", "chunked"},
          {"CONNECTION", "keep-alive"},
          {"cache-control", "max-age=60"}},
         -1,
         "HTTP/1.1 200 ok\r\nCONNECTION: keep-alive\r\ncache-control: max-age=60\r\n\r\n"},
    };
    // The cases show that the handler's Content-Length is kept only when it equals a known length,
    // whatever its case. transfer-encoding is removed, and every other header keeps its spelling
    // and order.
    for (const auto& c : cases) {
        cef_port::StreamedResponse r;
        r.phrase = "ok";
        r.headers = c.headers;
        r.length = c.length;
        EXPECT_EQ(cef_port::ResponseHead(r), c.want) << c.name;
    }
}

// A protocol message's list of headers (a response's inline, or those a continued request goes
// on with), as "Name: value" lines in their order.
std::string HeaderLines(const Json::Value& headers) {
    std::string lines;
    // The protocol lists headers as name/value objects; they become the same CRLF-ended lines that
    // Split leaves in a head.
    for (const auto& h : headers)
        lines += h["name"].asString() + ": " + h["value"].asString() + "\r\n";
    return lines;
}

TEST(BodyStreams, APageSeesTheSameResponseWhicheverWayTheBodyGoes) {
    const int64_t limit = cef_port::kLargestInlineBody;
    CefResponse::HeaderMap headers;
    headers.insert({"X-Kind", "any"});
    headers.insert({"Cache-Control", "max-age=60"});
    const struct {
        const char* name;
        int status;
        const char* phrase;
        const char* mime;
    } cases[] = {{"ok", 200, "ok", "text/html"},
                 {"NotFound", 404, "Not Found", "*/*"},
                 {"Partial", 206, "Partial", "image/png"}};
    // small is answered with no server, so it must go inline. large is four times the inline limit
    // and must be offered through the server.
    BodyStreamServer streams;
    for (const auto& c : cases) {
        const auto small = AnswerPausedRequest(
            Get("s"), Stream(c.status, c.phrase, c.mime, headers, PatternBody(100)), nullptr);
        ASSERT_EQ(small.method, "Fetch.fulfillRequest") << c.name;
        const auto large = AnswerPausedRequest(Get("l"),
                                               Stream(c.status, c.phrase, c.mime, headers,
                                                      PatternBody(static_cast<size_t>(limit) * 4)),
                                               &streams);
        ASSERT_EQ(large.method, "Fetch.continueRequest") << c.name;
        EXPECT_EQ(small.status, large.status) << c.name;
        const Json::Value inline_params = Params(small);
        const Url url = ParseUrl(Params(large)["url"].asString());
        const Answer answer = Split(Fetch(url.port, url.path));
        // Exact equality means the streamed head carries the inline phrase and the inline header
        // list in the same order, with no header added or dropped.
        EXPECT_EQ(answer.head, "HTTP/1.1 " + std::to_string(c.status) + " " +
                                   inline_params["responsePhrase"].asString() + "\r\n" +
                                   HeaderLines(inline_params["responseHeaders"]))
            << c.name;
        EXPECT_TRUE(answer.body == PatternBody(static_cast<size_t>(limit) * 4)) << c.name;
    }
}

TEST(BodyStreams, HeadIsAnsweredWithoutItsBodyWhateverTheSize) {
    BodyStreamServer streams;
    // The large size would be streamed for a GET. For HEAD it must still be a plain fulfil, and no
    // offer may be left waiting.
    for (const int64_t size : {int64_t{100}, cef_port::kLargestInlineBody * 4}) {
        cef_port::PausedRequest head = Get("h");
        head.method = "HEAD";
        // The handler would give its whole body if asked; nothing is read or offered.
        auto call = AnswerPausedRequest(head, new ScriptedHandler("", size), &streams);
        EXPECT_EQ(call.method, "Fetch.fulfillRequest") << size;
        EXPECT_EQ(call.status, 200) << size;
        const Json::Value params = Params(call);
        EXPECT_EQ(params["body"].asString(), "") << size;
        int n;
        EXPECT_EQ(HeaderValue(params, "Content-Type", &n), "text/plain") << size;
    }
    EXPECT_EQ(streams.WaitingOffers(), 0u);
}

TEST(BodyStreams, TheRequestGoesOnWithThePageHeadersAndACacheCondition) {
    BodyStreamServer streams;
    cef_port::PausedRequest request = Get("r");
    // The page's own lowercase if-match is removed although it differs in case from the If-Match
    // added at the end.
    request.headers = {{"Accept", "*/*"}, {"if-match", "\"v1\""}, {"Referer", "http://a.test/"}};
    const auto call = AnswerPausedRequest(
        request, new ScriptedHandler("", cef_port::kLargestInlineBody * 2), &streams);
    ASSERT_EQ(call.method, "Fetch.continueRequest");
    // One condition, ours: the body server takes no notice of it, Chromium's cache steps aside.
    EXPECT_EQ(HeaderLines(Params(call)["headers"]),
              "Accept: */*\r\nReferer: http://a.test/\r\nIf-Match: *\r\n");
}

TEST(BodyStreams, ARestartedRequestGoesToTheAddressAlreadyOffered) {
    BodyStreamServer streams;
    cef_port::PausedRequest request = Get("first");
    // The key names the request across pauses. A restarted request is matched by it, not by its
    // id, which changes.
    request.key = "session 12.4 GET http://app.test/font.ttf";
    request.headers = {{"Accept", "*/*"}};
    std::atomic<bool> gone{false};
    const int64_t size = cef_port::kLargestInlineBody * 2;
    const auto first =
        AnswerPausedRequest(request, new ScriptedHandler("", size, INT64_MAX, &gone), &streams);
    ASSERT_EQ(first.method, "Fetch.continueRequest");

    // Chromium's second try, under a new pause id: the same address, the handler not asked.
    cef_port::PausedRequest again = request;
    again.id = "second";
    DevToolsCall call;
    ASSERT_TRUE(cef_port::AnswerRestartedRequest(again, streams, &call));
    EXPECT_EQ(call.method, "Fetch.continueRequest");
    EXPECT_EQ(call.status, 200);
    const Json::Value params = Params(call);
    EXPECT_EQ(params["requestId"].asString(), "second");
    EXPECT_EQ(params["url"], Params(first)["url"]);
    EXPECT_EQ(HeaderLines(params["headers"]), HeaderLines(Params(first)["headers"]));
    // Answering the restart neither claims nor consumes the offer: exactly one is still waiting
    // for the body to be fetched.
    EXPECT_EQ(streams.WaitingOffers(), 1u);

    // Another request, or none named, gets nothing.
    cef_port::PausedRequest other = again;
    other.key = "session 12.5 GET http://app.test/font.ttf";
    EXPECT_FALSE(cef_port::AnswerRestartedRequest(other, streams, &call));
    other.key.clear();
    EXPECT_FALSE(cef_port::AnswerRestartedRequest(other, streams, &call));

    // Once the body has gone, or its address has expired, the request is a new one.
    const Url url = ParseUrl(params["url"].asString());
    // Fetching the body consumes the offer, so the same key no longer matches.
    EXPECT_EQ(Split(Fetch(url.port, url.path)).body.size(), static_cast<size_t>(size));
    EXPECT_FALSE(cef_port::AnswerRestartedRequest(again, streams, &call));
    BodyStreamServer::Limits limits;
    limits.unclaimed_lifetime = std::chrono::milliseconds(50);
    // An unclaimed lifetime of 50 ms lets the offer expire well within WaitFor's five seconds,
    // after which the key matches nothing.
    BodyStreamServer brief(limits);
    AnswerPausedRequest(request, new ScriptedHandler("", size), &brief);
    ASSERT_TRUE(WaitFor([&] { return brief.WaitingOffers() == 0; }));
    EXPECT_FALSE(cef_port::AnswerRestartedRequest(again, brief, &call));
}

TEST(BodyStreams, ALargeBodyIsServedOnceWithItsStatusAndHeaders) {
    BodyStreamServer streams;
    // 5 << 20 bytes is far above the inline limit, so the body is offered through the server.
    const std::string body = PatternBody(5 << 20);
    CefResponse::HeaderMap headers;
    headers.insert({"X-Kind", "big"});
    // A length that is not the body's would cut it short.
    headers.insert({"Content-Length", "1"});
    auto call = AnswerPausedRequest(Get("r1"), Stream(206, "Partial", "image/png", headers, body),
                                    &streams);
    EXPECT_EQ(call.method, "Fetch.continueRequest");
    EXPECT_EQ(call.status, 206);
    const Json::Value params = Params(call);
    EXPECT_EQ(params["requestId"].asString(), "r1");
    const Url url = ParseUrl(params["url"].asString());
    // 128 random bits in hex.
    EXPECT_EQ(url.path.size(), 33u) << url.path;
    EXPECT_EQ(streams.WaitingOffers(), 1u);

    const Answer answer = Split(Fetch(url.port, url.path));
    EXPECT_EQ(answer.head.substr(0, answer.head.find("\r\n")), "HTTP/1.1 206 Partial");
    EXPECT_NE(answer.head.find("\r\nX-Kind: big\r\n"), std::string::npos) << answer.head;
    EXPECT_NE(answer.head.find("\r\nContent-Type: image/png\r\n"), std::string::npos);
    EXPECT_EQ(answer.head.find("Content-Length"), std::string::npos) << answer.head;
    EXPECT_TRUE(answer.body == body) << answer.body.size();

    // One time only, and nothing else is served.
    const struct {
        const char* name;
        std::string path;
    } refused[] = {{"again", url.path},
                   {"root", "/"},
                   {"other", "/0123456789abcdef0123456789abcdef"},
                   {"prefix", url.path.substr(0, 20)},
                   {"query", url.path + "?x"}};
    for (const auto& r : refused)
        EXPECT_EQ(Split(Fetch(url.port, r.path)).head.substr(0, 12), "HTTP/1.1 404") << r.name;
    EXPECT_TRUE(WaitFor([&] { return streams.ActiveTransfers() == 0; }));
}

TEST(BodyStreams, ABodyOfUnknownLengthEndsWithTheConnection) {
    BodyStreamServer streams;
    std::atomic<bool> gone{false};
    // (3 << 20) + 12345 is 3158073 bytes, over the limit, and of unknown length, so the body has
    // no Content-Length and ends with the connection.
    const int64_t size = (3 << 20) + 12345;
    auto call = AnswerPausedRequest(Get("r2"), new ScriptedHandler("", -1, size, &gone), &streams);
    ASSERT_EQ(call.method, "Fetch.continueRequest");
    const Url url = ParseUrl(Params(call)["url"].asString());
    // A request body (a form posted to a file) is read away, not answered.
    const Answer answer =
        Split(Fetch(url.port, url.path, SIZE_MAX, "POST", std::string(3 << 20, 'p')));
    EXPECT_EQ(answer.head.find("Content-Length"), std::string::npos) << answer.head;
    EXPECT_EQ(answer.body.size(), static_cast<size_t>(size));
    EXPECT_TRUE(IsPattern(answer.body));
    // After the body has been sent in full, the server releases the handler.
    EXPECT_TRUE(WaitFor([&] { return gone.load(); }));
}

TEST(BodyStreams, TheLimitSplitsInlineFromStreamedWhetherTheLengthIsKnownOrNot) {
    const int64_t limit = cef_port::kLargestInlineBody;
    const struct {
        bool known;
        int64_t size;
        bool streamed;
    } cases[] = {{true, limit, false},
                 {true, limit + 1, true},
                 {false, limit, false},
                 {false, limit + 1, true}};
    BodyStreamServer streams;
    for (const auto& c : cases) {
        const std::string name = (c.known ? "known " : "unknown ") + std::to_string(c.size);
        auto call = AnswerPausedRequest(
            Get("r"), new ScriptedHandler("", c.known ? c.size : -1, c.size), &streams);
        const Json::Value params = Params(call);
        if (!c.streamed) {
            EXPECT_EQ(call.method, "Fetch.fulfillRequest") << name;
            // Base64 rounds up to whole groups of four characters: (size + 2) / 3 * 4.
            EXPECT_EQ(params["body"].asString().size(), static_cast<size_t>((c.size + 2) / 3 * 4))
                << name;
            continue;
        }
        ASSERT_EQ(call.method, "Fetch.continueRequest") << name;
        const Url url = ParseUrl(params["url"].asString());
        const Answer answer = Split(Fetch(url.port, url.path));
        // What was read to find the body large comes first, the rest after it, nothing twice.
        EXPECT_EQ(answer.body.size(), static_cast<size_t>(c.size)) << name;
        EXPECT_TRUE(IsPattern(answer.body)) << name;
        EXPECT_EQ(answer.head.find("Content-Length"), std::string::npos) << name;
    }
}

TEST(BodyStreams, TheHandlerGoesWhenThePeerDropsTheConnection) {
    BodyStreamServer streams;
    std::atomic<bool> gone{false};
    auto call =
        AnswerPausedRequest(Get("r3"), new ScriptedHandler("", -1, INT64_MAX, &gone), &streams);
    const Url url = ParseUrl(Params(call)["url"].asString());
    // The peer closes after 4 MiB of an endless body. The handler must then be released, and no
    // transfer may stay active.
    const std::string part = Fetch(url.port, url.path, 4 << 20);
    EXPECT_GE(part.size(), 4u << 20);
    EXPECT_TRUE(IsPattern(Split(part).body));
    EXPECT_TRUE(WaitFor([&] { return gone.load(); }));
    EXPECT_EQ(streams.ActiveTransfers(), 0u);
}

TEST(BodyStreams, PastTheBudgetBodiesAreRefusedUntilOthersAreDone) {
    BodyStreamServer streams;
    const int64_t most = streams.limits().most_held_bytes;
    // Lengths are announced; the handlers make their bytes as they are read.
    auto first =
        AnswerPausedRequest(Get("a"), new ScriptedHandler("", most - (64 << 20)), &streams);
    ASSERT_EQ(first.method, "Fetch.continueRequest");
    // Over the budget: refused plainly, neither inline (too large for a message) nor held.
    auto refused = AnswerPausedRequest(Get("b"), new ScriptedHandler("", 100 << 20), &streams);
    EXPECT_EQ(refused.method, "Fetch.fulfillRequest");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(streams.WaitingOffers(), 1u);
    // A smaller one still fits.
    EXPECT_EQ(AnswerPausedRequest(Get("c"), new ScriptedHandler("", 32 << 20), &streams).method,
              "Fetch.continueRequest");
    // Once the first is claimed and dropped, its share is free again.
    const Url url = ParseUrl(Params(first)["url"].asString());
    // The peer reads 1 MiB and drops the connection. That ends the first transfer and returns its
    // share, so the same 100 MiB that b asked for is now accepted.
    Fetch(url.port, url.path, 1 << 20);
    ASSERT_TRUE(WaitFor([&] { return streams.ActiveTransfers() == 0; }));
    EXPECT_EQ(AnswerPausedRequest(Get("d"), new ScriptedHandler("", 100 << 20), &streams).method,
              "Fetch.continueRequest");
}

// A bare client connection to the server, for holding connections open and reading bodies
// at a chosen pace.
class Peer {
public:
    // connected_ records whether the connect succeeded. The socket is closed on destruction either
    // way.
    explicit Peer(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return connected_; }
    void Send(const std::string& text) {
        EXPECT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // Reads until at least n bytes have come in all, or the server closes.
    const std::string& Receive(size_t n = SIZE_MAX) {
        char buffer[65536];
        while (in_.size() < n) {
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            // errno is checked only when recv failed, so an orderly close with 0 bytes leaves
            // reset_ false.
            if (got < 0) reset_ = errno == ECONNRESET;
            if (got <= 0) break;
            // Bytes build up in in_ across calls, so each Receive returns everything received
            // since the connection opened.
            in_.append(buffer, static_cast<size_t>(got));
        }
        return in_;
    }
    // Whether the server ended the connection with a reset rather than a close.
    bool reset() const { return reset_; }

private:
    int fd_;
    bool connected_ = false;
    bool reset_ = false;
    std::string in_;
};

TEST(BodyStreams, StoppingTheServerLetsEveryHandlerGo) {
    std::atomic<bool> waiting{false}, sending{false}, reset{false};
    std::thread reader;
    {
        BodyStreamServer streams;
        // This offer is never claimed, so its handler is only waiting when the server stops.
        AnswerPausedRequest(Get("a"), new ScriptedHandler("", -1, INT64_MAX, &waiting), &streams);
        auto call = AnswerPausedRequest(Get("b"), new ScriptedHandler("", -1, INT64_MAX, &sending),
                                        &streams);
        const Url url = ParseUrl(Params(call)["url"].asString());
        reader = std::thread([url, &reset] {
            Peer peer(url.port);
            peer.Send("GET " + url.path + " HTTP/1.1\r\n\r\n");
            peer.Receive();
            reset = peer.reset();
        });
        // The server is destroyed only once the reader's transfer is under way, so stopping has
        // both a waiting offer and a live transfer to end.
        ASSERT_TRUE(WaitFor([&] { return streams.ActiveTransfers() == 1; }));
    }
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(sending);
    // The reader returns only when the server ends its connection, so the join must come after the
    // server is gone.
    reader.join();
    // The connection's end is the body's: one cut short must not look whole.
    EXPECT_TRUE(reset);
}

TEST(BodyStreams, EveryEndOfABodyGivesItsBytesBack) {
    BodyStreamServer::Limits limits;
    // Larger than what goes inline when the server cannot take a body.
    limits.most_held_bytes = 64 << 20;
    const int64_t size = 4 << 20;
    const struct {
        const char* name;
        std::chrono::milliseconds lifetime;
        int64_t gives;  // what the handler has of the size it announced
        std::function<void(BodyStreamServer&, const std::string& address)> end;
    } cases[] = {
        {"read whole", limits.unclaimed_lifetime, size,
         [](BodyStreamServer&, const std::string& address) {
             const Url url = ParseUrl(address);
             EXPECT_EQ(Split(Fetch(url.port, url.path)).body.size(), 4u << 20);
         }},
        {"dropped by the peer", limits.unclaimed_lifetime, size,
         [](BodyStreamServer&, const std::string& address) {
             const Url url = ParseUrl(address);
             Fetch(url.port, url.path, 1 << 20);
         }},
        {"shorter than announced", limits.unclaimed_lifetime, 1 << 20,
         [](BodyStreamServer&, const std::string& address) {
             const Url url = ParseUrl(address);
             // The whole response, head included, stays under the announced 4 MiB, because the
             // handler ran dry at 1 MiB.
             EXPECT_LT(Fetch(url.port, url.path).size(), 4u << 20);
         }},
        {"never claimed", std::chrono::milliseconds(50), size,
         [](BodyStreamServer&, const std::string&) {}},
        // Chromium no longer has the request when it is told where to go.
        {"not taken on", limits.unclaimed_lifetime, size,
         [](BodyStreamServer& streams, const std::string& address) { streams.Withdraw(address); }},
    };
    for (const auto& c : cases) {
        // limits is copied into each new server, so only the never-claimed case gets the 50 ms
        // lifetime.
        limits.unclaimed_lifetime = c.lifetime;
        BodyStreamServer streams(limits);
        std::atomic<bool> gone{false};
        auto call =
            AnswerPausedRequest(Get("a"), new ScriptedHandler("", size, c.gives, &gone), &streams);
        ASSERT_EQ(call.method, "Fetch.continueRequest") << c.name;
        // The announced 4 MiB counts as held from the offer on, before any peer has claimed it.
        EXPECT_EQ(streams.BytesHeld(), size) << c.name;
        // While it is held, a body as large as the whole budget does not fit.
        EXPECT_EQ(AnswerPausedRequest(Get("b"), new ScriptedHandler("", 64 << 20), &streams).status,
                  503)
            << c.name;
        EXPECT_EQ(call.body_address, Params(call)["url"].asString()) << c.name;
        c.end(streams, call.body_address);
        EXPECT_TRUE(WaitFor([&] { return gone && streams.BytesHeld() == 0; })) << c.name;
        EXPECT_EQ(streams.WaitingOffers(), 0u) << c.name;
        // Once the bytes are back, a body of the whole budget fits again.
        EXPECT_EQ(AnswerPausedRequest(Get("c"), new ScriptedHandler("", 64 << 20), &streams).method,
                  "Fetch.continueRequest")
            << c.name;
    }
}

// Idle connections: some that never send, some that send part of a head and stop, up to the
// server's cap. A new connection must still get its body, and a body under way must go on.
TEST(BodyStreams, ConnectionsThatNameNoAddressGiveWayToNewOnes) {
    const struct {
        const char* name;
        std::string sends;
    } idlers[] = {{"silent", ""}, {"half a head", "GET /0123456789abcdef HTTP/1.1\r\nHost: x"}};
    const std::string body = PatternBody(3 << 20);
    // Each kind of idler gets a fresh server, so connections left from one case do not count
    // against the next.
    for (const auto& idle : idlers) {
        BodyStreamServer streams;
        const size_t most = streams.limits().most_connections;
        // A transfer under way, its peer reading slowly.
        auto first =
            AnswerPausedRequest(Get("a"), Stream(200, "ok", "text/plain", {}, body), &streams);
        const Url url = ParseUrl(Params(first)["url"].asString());
        Peer reader(url.port);
        reader.Send("GET " + url.path + " HTTP/1.1\r\n\r\n");
        // Reading only 64 KiB and then pausing leaves this transfer under way for the rest of the
        // case.
        reader.Receive(64 << 10);

        std::vector<std::unique_ptr<Peer>> held;
        // The loop opens as many idle connections as the server's cap and waits until the server
        // counts them all as open.
        for (size_t i = 0; i < most; ++i) {
            held.push_back(std::make_unique<Peer>(url.port));
            ASSERT_TRUE(held.back()->connected()) << idle.name;
            if (!idle.sends.empty()) held.back()->Send(idle.sends);
        }
        ASSERT_TRUE(WaitFor([&] { return streams.OpenConnections() == most; })) << idle.name;

        // Three new bodies must each arrive whole even though the cap is reached.
        for (int i = 0; i < 3; ++i) {
            auto call =
                AnswerPausedRequest(Get("b"), Stream(200, "ok", "text/plain", {}, body), &streams);
            const Url next = ParseUrl(Params(call)["url"].asString());
            EXPECT_TRUE(Split(Fetch(next.port, next.path)).body == body) << idle.name << " " << i;
        }
        // The paused reader then reads on and gets the whole body, so making room for new
        // connections did not cut the transfer under way.
        EXPECT_TRUE(Split(reader.Receive()).body == body) << idle.name;
    }
}

TEST(BodyStreams, AConnectionThatNamesNoAddressInTimeIsClosed) {
    BodyStreamServer::Limits limits;
    limits.request_deadline = std::chrono::milliseconds(100);
    BodyStreamServer streams(limits);
    auto call = AnswerPausedRequest(Get("a"), new ScriptedHandler("", 1 << 20), &streams);
    const Url url = ParseUrl(Params(call)["url"].asString());
    Peer idle(url.port);
    const auto start = std::chrono::steady_clock::now();
    // The peer sends nothing, so the server closes it after the 100 ms deadline. Receive returns
    // the empty text, far sooner than five seconds.
    EXPECT_EQ(idle.Receive(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The address is still good for a peer that names it.
    EXPECT_EQ(Split(Fetch(url.port, url.path)).body.size(), 1u << 20);
}

}  // namespace
