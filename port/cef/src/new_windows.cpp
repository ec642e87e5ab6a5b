// New windows that none of our browsers asked for. CEF asks the client (OnBeforePopup) before a
// popup loads anything; Chromium opens them by itself and reports them in two ways:
// - a window a page opens (window.open, a target of a link or form) comes as Page.windowOpen in
//   the opener, then as a page target that waits for us with its first request held;
// - a link or form opened in a new window by a modifier key or the middle button comes only as
//   a page target, and its first request is already under way: only the browser-wide
//   interception of documents catches it.
// Runs on the pipe's reader thread, but AskForWindow.
//
// Either way Chromium has made the window before it tells: it shows for a moment, and
// window.open has returned a Window. So the page script asks first (OnWindowQuestion), for
// window.open and for the links, forms and clicks that open a window, and a refused window is
// never made. Windows the script could not ask about are still caught here.
#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"
#include "port/cef/src/request_answer.h"

#include "include/wrapper/cef_stream_resource_handler.h"

namespace cef_port {
namespace {

std::string Text(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

Json::Value Target(const std::string& target_id) {
    Json::Value params(Json::objectValue);
    params["targetId"] = target_id;
    return params;
}

Json::Value Refusal(const std::string& request_id) {
    Json::Value params(Json::objectValue);
    params["requestId"] = request_id;
    params["errorReason"] = "BlockedByClient";
    return params;
}

// How a page asked for a window, as the page script names it, and as CEF does.
WindowOpenDisposition DispositionNamed(const std::string& name) {
    if (name == "background") return WOD_NEW_BACKGROUND_TAB;
    if (name == "window") return WOD_NEW_WINDOW;
    if (name == "popup") return WOD_NEW_POPUP;
    return WOD_NEW_FOREGROUND_TAB;
}

// UI thread: the handler decides on a new window of opener's, asked for by frame (the main
// frame when none is known); "allow" or "refuse". An allowed window that Chromium will report
// when the page goes on (announced) is remembered for then; any other opens here: one that
// Chromium opens by itself without a word (a link opened with a modifier key), as the page does
// not let Chromium open it, and one whose window Chromium made before anyone was asked.
std::string DecideOnWindow(CefRefPtr<BrowserImpl> opener, CefRefPtr<CefFrame> frame,
                           const std::string& url, const std::string& name,
                           WindowOpenDisposition disposition, bool gesture, bool announced) {
    if (opener->IsClosed()) return "refuse";
    CefRefPtr<CefClient> client = opener->client();
    CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler();
    BrowserImpl::AllowedWindow allowed;
    allowed.url = url;
    allowed.client = client;
    CefPopupFeatures features;
    bool no_javascript_access = false;
    if (handler && handler->OnBeforePopup(opener, frame ? frame : opener->GetMainFrame(), url, name,
                                          disposition, gesture, features, allowed.info,
                                          allowed.client, allowed.settings, &no_javascript_access))
        return "refuse";
    if (announced)
        opener->RememberAllowedWindow(allowed);
    else if (allowed.client)
        OpenBrowser(allowed.info, allowed.client, url, false);
    return "allow";
}

// The path the page script (page_script.js) asks at, on its own origin where it has one (a
// page's rules for the addresses it may fetch allow that one), else on a host that never
// resolves.
const char kWindowQuestionPath[] = "/__quarnel_window";

}  // namespace

bool IsWindowQuestion(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || url.compare(0, 4, "http") != 0) return false;
    const size_t path = url.find('/', scheme + 3);
    if (path == std::string::npos) return false;
    const size_t end = url.find_first_of("?#", path);
    return url.compare(path, end == std::string::npos ? std::string::npos : end - path,
                       kWindowQuestionPath) == 0;
}

void BrowserProcess::OnWindowQuestion(const Json::Value& params, const std::string& session_id,
                                      CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame) {
    const std::string request_id = Text(params["requestId"]);
    if (request_id.empty()) return;
    const Json::Value& request = params["request"];
    Json::Value question;
    // Only the script's own request, a POST of XMLHttpRequest with a JSON object, asks; any
    // other request of this address goes nowhere. The page can ask itself: what it sends is
    // only read, and it could as well have opened the window.
    if (Text(params["resourceType"]) != "XHR" || Text(request["method"]) != "POST" ||
        !ParseJson(Text(request["postData"]), &question) || !question.isObject() ||
        Text(question["url"]).empty()) {
        Send("Fetch.failRequest", Refusal(request_id), session_id);
        return;
    }
    const std::string url = Text(question["url"]);
    const std::string name = Text(question["name"]);
    const WindowOpenDisposition disposition = DispositionNamed(Text(question["disposition"]));
    const bool gesture = question["gesture"].isBool() && question["gesture"].asBool();
    const bool announced = question["announced"].isBool() && question["announced"].asBool();
    // The page waits for the answer; whatever happens, it gets one.
    PostUi([browser, frame, url, name, disposition, gesture, announced, request_id, session_id] {
        const std::string answer =
            DecideOnWindow(browser, frame, url, name, disposition, gesture, announced);
        CefResponse::HeaderMap headers;
        headers.insert({"Cache-Control", "no-store"});
        // Asked from a page of another origin when its own has none to ask at.
        headers.insert({"Access-Control-Allow-Origin", "*"});
        std::string body = answer;
        CefRefPtr<CefResourceHandler> handler =
            new CefStreamResourceHandler(200, "OK", "text/plain", headers,
                                         CefStreamReader::CreateForData(&body[0], body.size()));
        PausedRequest paused;
        paused.id = request_id;
        paused.method = "POST";
        const DevToolsCall call = AnswerPausedRequest(paused, handler, nullptr);
        // The process that was asked, unless it has gone meanwhile.
        BrowserProcess* process = Get();
        if (process) process->client_->CallWithText(call.method, call.params, session_id);
    });
}

void BrowserProcess::OnStray(const std::string& target_id, const std::string& session_id,
                             bool shares_renderer, bool asked) {
    books_.AddStray(target_id, session_id, asked);
    if (!shares_renderer) {
        Send("Target.closeTarget", Target(target_id));
        return;
    }
    // It runs in its opener's renderer, and the opener would wait as long as it does: it is let
    // go as it closes, once every request it can make stops here.
    Json::Value pattern(Json::objectValue);
    pattern["urlPattern"] = "*";
    Json::Value fetch(Json::objectValue);
    fetch["patterns"].append(pattern);
    // The reply holds this process by its raw pointer: replies never outlive it (see Send).
    Send("Fetch.enable", fetch, session_id,
         [this, target_id, session_id](const Json::Value&, const Json::Value*) {
             Send("Target.closeTarget", Target(target_id));
             Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue), session_id);
         });
}

void BrowserProcess::OnStrayRequest(const Json::Value& params, const std::string& session_id) {
    const std::string request_id = Text(params["requestId"]);
    if (request_id.empty()) return;
    if (!books_.IsStraySession(session_id)) return;
    Send("Fetch.failRequest", Refusal(request_id), session_id);
}

void BrowserProcess::OnDocumentRequest(const Json::Value& params) {
    const std::string request_id = Text(params["requestId"]);
    const std::string frame_id = Text(params["frameId"]);
    const std::string url = Text(params["request"]["url"]);
    if (request_id.empty()) return;
    Json::Value go_on(Json::objectValue);
    go_on["requestId"] = request_id;

    // Decides for a request whose frame is known to be a stray: refused, and the handler asked
    // if nothing asked it yet. It runs here or in the reply below, on the reader thread, and
    // holds this process by its raw pointer: replies never outlive it (see Send).
    auto refuse = [this, request_id, frame_id, url] {
        CefRefPtr<BrowserImpl> opener = books_.AskAboutStray(frame_id);
        Send("Fetch.failRequest", Refusal(request_id));
        if (opener) {
            PostUi([opener, url] {
                AskForWindow(opener, url, std::string(), WOD_NEW_BACKGROUND_TAB, true);
            });
        }
    };

    std::string held_session;
    switch (books_.OwnerOfDocument(frame_id, &held_session)) {
        case Books::DocumentOwner::kOurs:
            Send("Fetch.continueRequest", go_on);
            return;
        case Books::DocumentOwner::kStray:
            refuse();
            return;
        case Books::DocumentOwner::kHeld:
            // A target we create loads nothing before it is ours: one that already asks for a
            // document appeared by itself while one of ours was being made.
            OnStray(frame_id, held_session, false, false);
            refuse();
            return;
        case Books::DocumentOwner::kUnknown:
            break;
    }
    // A frame of our pages not seen yet, or a window whose target has not been reported yet.
    // The reply holds this process by its raw pointer: replies never outlive it (see Send).
    Send("Target.getTargetInfo", Target(frame_id), "",
         [this, go_on, frame_id, refuse](const Json::Value& result, const Json::Value* error) {
             const Json::Value& info = error ? Json::Value::null : result["targetInfo"];
             const bool stray = Text(info["type"]) == "page" && !books_.IsOurs(frame_id);
             if (!stray) {
                 Send("Fetch.continueRequest", go_on);
                 return;
             }
             OnStray(frame_id, std::string(), false, false);
             refuse();
         });
}

void BrowserProcess::AskForWindow(CefRefPtr<BrowserImpl> opener, const std::string& url,
                                  const std::string& name, WindowOpenDisposition disposition,
                                  bool gesture) {
    if (opener->IsClosed()) return;
    BrowserImpl::AllowedWindow allowed;
    if (opener->TakeAllowedWindow(url, &allowed)) {
        if (allowed.client) OpenBrowser(allowed.info, allowed.client, url, false);
        return;
    }
    // Chromium's own window for it is closed: an allowed window opens as a browser of its own on
    // the same address, without a script link to its opener.
    DecideOnWindow(opener, nullptr, url, name, disposition, gesture, false);
}

}  // namespace cef_port
