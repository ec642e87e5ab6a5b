// The two roads of the virtual domain through the real GetResourceHandler: which URLs take
// which road, what a local_api request hands to the modules, what a local_static file serves,
// and that no URL reaches a file outside the web folder.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/api/api_mana.h"
#include "engine/cef/api_sender.h"
#include "engine/cef/virtual_domain.h"
#include "engine/settings.h"
#include "tests/support/scratch_folder.h"
#include "tests/virtual_domain/served_response.h"

namespace fs = boost::filesystem;

namespace {

// D ends in '/': the "domain without its final slash" case shows the road name must follow that
// slash directly.
const std::string D = "http://quarnel.local/";

// Answers with what reached it, so that a test sees the request text a URL hands over.
class echo_module : public iapi {
public:
    // Joins func and params["text"] with '|'; with no text member, asString on the null value
    // gives "", so {"func":"h"} answers "h|".
    std::string call(const std::string&, const std::string& func, Json::Value& params) override {
        ++calls;
        return func + "|" + params["text"].asString();
    }
    // Atomic because the module may be called from any thread that serves a request.
    std::atomic<int> calls{0};
};

// A single module lives for the whole process, so the address given to register_api stays valid
// from test to test; SetUp registers it again and resets calls.
echo_module& echo() {
    static echo_module module;
    return module;
}

class VirtualDomain : public ::testing::Test {
protected:
    void SetUp() override {
        api_registry.register_api("echo", &echo());
        echo().calls = 0;
        // These three settings decide the web folder (work_dir joined with web) and the domain
        // prefix of both roads.
        settings_map["work_dir"] = work.path().string();
        settings_map["web"] = "web";
        settings_map["domain"] = D;
        // secret.txt lies in work, one level above web, and is the target every escape case must
        // fail to reach.
        work.write("secret.txt", "outside the web folder");
        work.write("web/img/Logo.PNG", "png bytes");
        work.write("web/a.png", "a png");
        work.write("web/a.css", "body{}");
        work.write("web/app.js", "var x;");
        work.write("web/index.html", "<p>hi</p>");
        // The file name holds a literal "%20", so it is found only if the request path is not
        // percent-decoded.
        work.write("web/my%20page.html", "encoded name");
        work.write("web/css/site.css", "p{}");
        work.write("web/empty.txt", "");
        // Relative targets resolve from the link's own folder: link_out leads to work/secret.txt,
        // outside web, and link_in to web/a.css, inside it.
        fs::create_symlink("../secret.txt", work.path() / "web/link_out.txt");
        fs::create_symlink("a.css", work.path() / "web/link_in.css");
    }
    // The files go when work is destroyed; settings_map is process-wide and must be cleared here.
    void TearDown() override { settings_map.clear(); }

    served_response get(const std::string& url, const std::string& method = "GET") {
        return serve_request(*handler, url, method);
    }

    scratch_folder work;
    CefRefPtr<ClientHandler> handler = new ClientHandler(nullptr);
};

TEST_F(VirtualDomain, StaticRoadServesFilesOfTheWebFolder) {
    const std::vector<static_case> cases = {
        {"extension case ignored", D + "local_static/img/Logo.PNG", true, "image/png", "png bytes"},
        {"query cut for the file, kept for the type", D + "local_static/a.png?v=2", true, "*/*",
         "a png"},
        {"css", D + "local_static/a.css", true, "text/css", "body{}"},
        {"html", D + "local_static/index.html", true, "text/html", "<p>hi</p>"},
        {"other extensions", D + "local_static/app.js", true, "*/*", "var x;"},
        {"path not decoded", D + "local_static/my%20page.html", true, "text/html", "encoded name"},
        {"no such file", D + "local_static/missing.css", false, "", ""},
        {"road name case significant", D + "LOCAL_STATIC/a.css", false, "", ""},
        {"domain case significant", "HTTP://QUARNEL.LOCAL/local_static/a.css", false, "", ""},
        {"domain without its final slash", "http://quarnel.locallocal_static/a.css", false, "", ""},
        {"another site", "https://example.com/a.css", false, "", ""},
        {"domain in the query only: the path names nothing",
         "https://x.test/?u=" + D + "local_static/a.css", false, "", ""},
        {"an empty file", D + "local_static/empty.txt", true, "*/*", ""},
        {"the web folder itself", D + "local_static/", true, "*/*", ""},
        {"a folder", D + "local_static/css", true, "*/*", ""},
        {"a link that stays inside", D + "local_static/link_in.css", true, "text/css", "body{}"},
        {"dot segments that stay inside", D + "local_static/css/../a.css", true, "text/css",
         "body{}"},
    };
    expect_static_answers(cases, [this](const std::string& url) { return get(url); });
}

// Every occurrence of the domain's static prefix goes, whatever its letter case.
TEST_F(VirtualDomain, EveryDomainPartIsRemovedFromThePath) {
    const served_response r = get(D + "local_static/css/" + D + "LOCAL_STATIC/site.css");
    ASSERT_TRUE(r.handled);
    EXPECT_EQ("p{}", r.body);
}

TEST_F(VirtualDomain, NothingOutsideTheWebFolderIsServed) {
    const std::string secret = (work.path() / "secret.txt").string();
    // Covers dot segments, an outward link, an absolute path after one or two slashes,
    // percent-encoded dots and slash, and a nested prefix whose removal would leave
    // "../secret.txt"; none of them may be answered.
    const std::vector<std::string> urls = {
        D + "local_static/../secret.txt",   D + "local_static/css/../../secret.txt",
        D + "local_static/link_out.txt",    D + "local_static/" + secret,
        D + "local_static//" + secret,      D + "local_static/%2e%2e/secret.txt",
        D + "local_static/..%2fsecret.txt", D + "local_static/" + D + "local_static/../secret.txt",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        const served_response r = get(url);
        // Printing the body on failure shows what left the web folder.
        EXPECT_FALSE(r.handled) << r.body;
    }
}

TEST_F(VirtualDomain, WebFolderWhereTheWebSettingPoints) {
    // An empty web setting makes work_dir itself the web folder, so secret.txt is then inside it
    // and served.
    settings_map["web"] = "";
    EXPECT_EQ("outside the web folder", get(D + "local_static/secret.txt").body);

    // A web setting that names a file counts as an existing folder with nothing below it.
    work.write("site.zip", "not looked at");
    settings_map["web"] = "site.zip";
    EXPECT_FALSE(get(D + "local_static/a.css").handled);
}

// reply is the exact body the module path must produce for url.
struct api_case {
    const char* name;
    std::string url;
    const char* reply;
};

TEST_F(VirtualDomain, ApiRoadHandsTheDecodedQueryToTheModules) {
    // A percent-encoded start of the request object, up to the text value; each case appends the
    // value and the encoded end of the object.
    const std::string echo_text =
        "%7B%22mod%22%3A%22echo%22%2C%22func%22%3A%22f%22%2C%22text%22%3A";
    // "a+b" becoming "a b" while "%2B" stays "+" shows that pluses turn into blanks before
    // percent-decoding, or the encoded plus would become a blank too.
    const std::vector<api_case> cases = {
        {"plus is a blank", D + "local_api?" + echo_text + "%22a+b%22%7D", "f|a b"},
        {"encoded plus stays", D + "local_api?" + echo_text + "%22a%2Bb%22%7D", "f|a+b"},
        {"raw JSON", D + "local_api?{\"mod\":\"echo\",\"func\":\"g\",\"text\":\"x\"}", "g|x"},
        {"road name case ignored", D + "LOCAL_API?{\"mod\":\"echo\",\"func\":\"h\"}", "h|"},
        {"domain case ignored", "HTTP://Quarnel.Local/local_api?{\"mod\":\"echo\",\"func\":\"h\"}",
         "h|"},
        {"anything after local_api", D + "local_api/x?{\"mod\":\"echo\",\"func\":\"h\"}", "h|"},
        {"both roads: the api wins",
         D + "local_api?{\"mod\":\"echo\",\"func\":\"h\",\"text\":\"" + D + "local_static/a.css\"}",
         "h|http://quarnel.local/local_static/a.css"},
        {"only the first ? splits",
         D + "local_api?{\"mod\":\"echo\",\"func\":\"q\",\"text\":\"?\"}", "q|?"},
        {"no query", D + "local_api", "unvalid params ,except mod"},
        {"encoded ? is the first ?", D + "local_api%3F{\"mod\":\"echo\",\"func\":\"e\"}?zzz", "e|"},
        {"unknown module", D + "local_api?{\"mod\":\"nope\",\"func\":\"f\"}",
         "err:command not find"},
    };
    // Every api answer, the error replies included, is 200 "ok" JSON with a single Content-Length
    // header equal to the body's byte count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const served_response r = get(c.url);
        ASSERT_TRUE(r.handled);
        EXPECT_EQ(200, r.status);
        EXPECT_EQ("ok", r.status_text);
        EXPECT_EQ("application/json;charset=UTF-8", r.mime_type);
        EXPECT_EQ(c.reply, r.body);
        ASSERT_EQ(1u, r.headers.size());
        EXPECT_EQ("Content-Length", r.headers.begin()->first.ToString());
        EXPECT_EQ(std::to_string(r.body.size()), r.headers.begin()->second.ToString());
    }
}

TEST_F(VirtualDomain, ContentLengthCountsBytes) {
    // "中文" in UTF-8: six bytes, two characters.
    const served_response r =
        get(D + "local_api?{\"mod\":\"echo\",\"func\":\"f\",\"text\":\"%E4%B8%AD%E6%96%87\"}");
    ASSERT_EQ("f|\xE4\xB8\xAD\xE6\x96\x87", r.body);
    EXPECT_EQ("8", r.headers.begin()->second.ToString());
}

TEST_F(VirtualDomain, OptionsIsAnsweredWithoutTheModules) {
    // OPTIONS is answered "success", 7 bytes, and echo is never called.
    const served_response r = get(D + "local_api?{\"mod\":\"echo\",\"func\":\"f\"}", "OPTIONS");
    EXPECT_EQ("success", r.body);
    EXPECT_EQ("7", r.headers.begin()->second.ToString());
    EXPECT_EQ(0, echo().calls);

    // The method test is exact: any other spelling reaches the module.
    EXPECT_EQ("f|", get(D + "local_api?{\"mod\":\"echo\",\"func\":\"f\"}", "options").body);
    EXPECT_EQ(1, echo().calls);
}

// answered says whether the request must get a handler, and with it exactly one module call.
struct sender_case {
    const char* name;
    request_sender sender;
    bool answered;
};

// The native modules answer the application's own documents only; to anyone else local_api is
// an address without a handler, and no module is called.
void expect_senders(ClientHandler& handler, const std::vector<sender_case>& cases) {
    // The request is the same in every case; only the sender changes.
    const std::string url = D + "local_api?{\"mod\":\"echo\",\"func\":\"f\"}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so the call count belongs to that case alone.
        echo().calls = 0;
        const served_response r = serve_request(handler, url, "GET", c.sender);
        EXPECT_EQ(c.answered, r.handled);
        EXPECT_EQ(c.answered ? 1 : 0, echo().calls.load());
        if (c.answered) {
            EXPECT_EQ("f|", r.body);
        }
    }
}

TEST_F(VirtualDomain, LocalApiAnswersOnlyTheApplicationsDocuments) {
    // The start page lies on the virtual domain, so its origin and the domain's origin are the
    // same.
    settings_map["url"] = D + "local_static/index.html";
    const std::string app = D + "local_static/index.html?a=1&b=2";
    const std::string own = "http://quarnel.local";
    const std::string other = "http://127.0.0.1:8000";
    // The cases show how origins compare: scheme, host without case and port, with port 80 equal
    // to none; a worker's script URL and a blob URL count by their origin; "null", "" and any
    // redirect are refused; navigations are judged by the initiator, and the frame's address never
    // decides.
    expect_senders(
        *handler,
        {
            {"the start page", {app}, true},
            {"another page of the domain", {D + "local_static/sub/page.html"}, true},
            {"the origin in capitals", {app, RT_SUB_RESOURCE, "HTTP://QUARNEL.LOCAL"}, true},
            {"the default port written out", {app, RT_SUB_RESOURCE, own + ":80"}, true},
            // A frame's address proves nothing; the document's origin decides.
            {"a srcdoc frame of the page", {"about:srcdoc", RT_SUB_RESOURCE, own}, true},
            {"a blank frame of the page", {"about:blank", RT_SUB_RESOURCE, own}, true},
            {"a worker of the page, by its script",
             {app, RT_SUB_RESOURCE, D + "local_static/worker.js"},
             true},
            {"a worker of the page from a blob",
             {app, RT_SUB_RESOURCE, "blob:http://quarnel.local/0b5c-11"},
             true},
            {"a third-party frame", {other + "/frame.html", RT_SUB_RESOURCE, other}, false},
            {"a third-party frame that took the page's address",
             {D + "local_static/x.html", RT_SUB_RESOURCE, other},
             false},
            {"a worker of a third party", {app, RT_SUB_RESOURCE, other + "/worker.js"}, false},
            {"an opaque origin (data:, sandboxed)",
             {"data:text/html,", RT_SUB_RESOURCE, "null"},
             false},
            {"no known origin", {app, RT_SUB_RESOURCE, ""}, false},
            {"another scheme", {app, RT_SUB_RESOURCE, "https://quarnel.local"}, false},
            {"another port", {app, RT_SUB_RESOURCE, own + ":8080"}, false},
            {"a longer host", {app, RT_SUB_RESOURCE, "http://quarnel.local.example.com"}, false},
            {"a local file", {app, RT_SUB_RESOURCE, "file://"}, false},
            // A navigation loads into its frame; the document that started it decides.
            {"the page navigating itself", {app, RT_MAIN_FRAME, own}, true},
            {"the page giving a frame the address", {"about:blank", RT_SUB_FRAME, own}, true},
            {"a third party navigating the page", {app, RT_MAIN_FRAME, other}, false},
            {"a navigation nobody asked for (history)", {app, RT_MAIN_FRAME, ""}, false},
            // Whoever started it, a redirect may lead anywhere.
            {"a script call of the page through a redirect",
             {app, RT_SUB_RESOURCE, own, true},
             false},
            {"a navigation of the page through a redirect", {app, RT_MAIN_FRAME, own, true}, false},
        });
}

TEST_F(VirtualDomain, LocalApiAnswersTheStartPagesOrigin) {
    // With a start page elsewhere, its origin is accepted alongside the virtual domain, and the
    // port must match: a bare https origin means 443, not 8443.
    settings_map["url"] = "https://app.example.com:8443/start.html";
    const std::string page = "https://app.example.com:8443/other.html";
    expect_senders(
        *handler,
        {
            {"the start page's origin",
             {page, RT_SUB_RESOURCE, "https://app.example.com:8443"},
             true},
            {"the virtual domain still", {page, RT_SUB_RESOURCE, "http://quarnel.local"}, true},
            {"the same host on another port",
             {page, RT_SUB_RESOURCE, "https://app.example.com"},
             false},
        });
    // A start page that is a file: every local file is the application's.
    settings_map["url"] = "file:///opt/app/index.html";
    expect_senders(*handler,
                   {
                       {"a local file", {page, RT_SUB_RESOURCE, "file://"}, true},
                       {"a web page", {page, RT_SUB_RESOURCE, "http://example.com"}, false},
                   });
}

// What the trace says of a refusal: the frame, and whoever started the request where the
// frame's address does not tell it.
TEST(ApiRefusal, NamesTheFrameAndWhoStartedTheRequest) {
    // The reason names the document's origin only where the frame's address does not already give
    // it: in the first case they agree, so only the frame is named.
    const std::string other = "http://127.0.0.1:8000";
    const std::string app = D + "local_static/index.html";
    const struct {
        const char* name;
        std::string frame_url, initiator;
        bool navigation, redirect;
        // "null" reads as an opaque origin and empty strings as no known address or origin; a
        // redirect is named as such whatever its initiator.
        std::string reason;
    } cases[] = {
        {"a third-party frame", other + "/f.html", other, false, false,
         "requested by a frame of " + other + "/f.html"},
        {"a rewritten address", D + "local_static/x.html", other, false, false,
         "requested by a frame of " + D + "local_static/x.html, whose document is of " + other},
        {"an opaque document", "data:text/html,", "null", false, false,
         "requested by a frame of data:text/html,, whose document is of an opaque origin"},
        {"no frame", "", "", false, false,
         "requested by a frame of no known address, whose document is of no known origin"},
        {"a navigation", app, other, true, false,
         "a navigation of a frame of " + app + ", started by a document of " + other},
        {"a redirect", app, "http://quarnel.local", false, true,
         "reached through a redirect, in a frame of " + app},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.reason, api_refusal(c.frame_url, c.initiator, c.navigation, c.redirect))
            << c.name;
}

struct mime_case {
    const char* extension;
    const char* mime_type;
};

TEST(MimeTypeFor, ComparesTheWholeExtensionIgnoringCase) {
    const mime_case cases[] = {
        {".png", "image/png"},  {".PNG", "image/png"}, {".css", "text/css"},  {".Css", "text/css"},
        {".html", "text/html"}, {".HTM", "text/html"}, {".htm", "text/html"}, {"", "*/*"},
        {".png?v=2", "*/*"},    {"png", "*/*"},        {".js", "*/*"},        {".pngx", "*/*"},
        {".html ", "*/*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mime_type, mime_type_for(c.extension)) << '"' << c.extension << '"';
    }
}

}  // namespace
