// Targets coming and going: pages of our browsers, their out-of-process frames, popups, and
// the end of Chromium. Runs on the pipe's reader thread.
#include <atomic>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"

namespace cef_port {
namespace {

std::string Text(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

void BrowserProcess::OnEvent(const std::string& method, const Json::Value& params,
                             const std::string& session_id) {
    // Targets coming and going, whatever session reports them.
    static const std::unordered_map<std::string, TargetEventHandler> target_events = {
        {"Target.attachedToTarget", &BrowserProcess::OnAttached},
        {"Target.detachedFromTarget", &BrowserProcess::OnDetached},
    };
    auto target_event = target_events.find(method);
    if (target_event != target_events.end()) {
        (this->*target_event->second)(params, session_id);
        return;
    }
    // Paused requests of the browser itself: its browser-wide interception of documents and
    // of requests to its debugging server.
    if (session_id.empty()) {
        if (method == "Fetch.requestPaused" && !OnDevToolsRequest(params))
            OnDocumentRequest(params);
        return;
    }
    // Everything else is a page's, handed on with the browser whose session it came in on.
    const PageEventHandler handler = PageEventHandlerFor(method);
    if (!handler) return;
    CefRefPtr<BrowserImpl> browser = books_.BrowserOf(session_id);
    if (!browser) {
        if (method == "Fetch.requestPaused") OnStrayRequest(params, session_id);
        return;
    }
    (this->*handler)(params, session_id, browser);
}

void BrowserProcess::SetUpSession(const std::string& session_id, bool waiting,
                                  const std::string& url) {
    Json::Value attach(Json::objectValue);
    attach["autoAttach"] = true;
    attach["waitForDebuggerOnStart"] = true;
    attach["flatten"] = true;
    Json::Value pattern(Json::objectValue);
    pattern["urlPattern"] = "*";
    Json::Value fetch(Json::objectValue);
    fetch["patterns"].append(pattern);
    Json::Value binding(Json::objectValue);
    binding["name"] = kReportBinding;
    Json::Value script(Json::objectValue);
    script["source"] = kPageScript;
    const CefRefPtr<BrowserImpl> owner = books_.BrowserOf(session_id);
    const bool tools = owner && owner->IsDevTools();
    std::vector<std::pair<const char*, Json::Value>> calls = {
        {"Target.setAutoAttach", attach},
        {"Fetch.enable", fetch},
        {"Page.enable", Json::Value(Json::objectValue)},
        {"Runtime.enable", Json::Value(Json::objectValue)},
        {"Inspector.enable", Json::Value(Json::objectValue)},
        {"Runtime.addBinding", binding},
    };
    if (tools) {
        // The developer tools' front end is told so: the engine's keys act there, not its own.
        Json::Value tools_binding(Json::objectValue);
        tools_binding["name"] = kToolsBinding;
        calls.push_back({"Runtime.addBinding", tools_binding});
    }
    calls.push_back({"Page.addScriptToEvaluateOnNewDocument", script});

    // The browser process and the page's renderer each take their share of these calls, and
    // the two do not keep their order between them: the page may go on, or navigate, only
    // once every one of them has been answered.
    auto left = std::make_shared<std::atomic<int>>(static_cast<int>(calls.size()));
    // Holds this process by its raw pointer: replies never outlive it (see Send).
    auto then = [this, session_id, waiting, url, left](const Json::Value&, const Json::Value*) {
        if (--*left != 0) return;
        if (waiting)
            Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue), session_id);
        if (!url.empty()) {
            Json::Value navigate(Json::objectValue);
            navigate["url"] = url;
            Send("Page.navigate", navigate, session_id);
        }
    };
    for (const auto& call : calls) Send(call.first, call.second, session_id, then);
}

void BrowserProcess::Bound(Binding binding, CefRefPtr<BrowserImpl> browser,
                           const std::string& target_id, const std::string& session_id,
                           bool waiting, const std::string& url) {
    switch (binding) {
        case Binding::kBound:
            SetUpSession(session_id, waiting, url);
            return;
        case Binding::kClosed: {
            Json::Value close(Json::objectValue);
            close["targetId"] = target_id;
            Send("Target.closeTarget", close);
            return;
        }
        case Binding::kGone:
            PostUi([browser] { browser->OnTargetGone(); });
            return;
    }
}

void BrowserProcess::OnAttached(const Json::Value& params, const std::string& parent_session) {
    const Json::Value& info = params["targetInfo"];
    const std::string session_id = Text(params["sessionId"]);
    const std::string target_id = Text(info["targetId"]);
    const std::string type = Text(info["type"]);
    const std::string opener = Text(info["openerId"]);
    const bool waiting =
        params["waitingForDebugger"].isBool() && params["waitingForDebugger"].asBool();
    if (session_id.empty() || target_id.empty()) return;

    if (type == "page") {
        const Books::PageAttachment page =
            books_.PageAttached(target_id, session_id, waiting, !opener.empty(), Text(info["url"]));
        switch (page.kind) {
            case Books::PageAttachment::kForBrowser:
                Bound(page.binding, page.browser, target_id, session_id, waiting, page.url);
                return;
            case Books::PageAttachment::kStartWindow:
                if (waiting)
                    Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue),
                         session_id);
                return;
            case Books::PageAttachment::kHeld:
                return;
            case Books::PageAttachment::kNotOurs: {
                // One with an opener was put to the handler at Page.windowOpen.
                const Json::Value& access = info["canAccessOpener"];
                OnStray(target_id, session_id, access.isBool() && access.asBool(), !opener.empty());
                return;
            }
        }
        return;
    }

    if (type == "iframe" && books_.FrameAttached(parent_session, target_id, session_id, type)) {
        SetUpSession(session_id, waiting, std::string());
        return;
    }
    if (type == "shared_worker" && OnSharedWorker(target_id, session_id, Text(info["url"]))) return;
    // Workers and Chromium's own pages were paused for us too; they only need to go on. A
    // dedicated worker's requests come as its owner frame's.
    if (waiting)
        Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue), session_id);
}

bool BrowserProcess::OnSharedWorker(const std::string& target_id, const std::string& session_id,
                                    const std::string& url) {
    if (!books_.SharedWorkerAttached(target_id, session_id, url)) return false;
    // Its requests stop here from its first on.
    Json::Value pattern(Json::objectValue);
    pattern["urlPattern"] = "*";
    Json::Value fetch(Json::objectValue);
    fetch["patterns"].append(pattern);
    // The reply holds this process by its raw pointer: replies never outlive it (see Send).
    Send("Fetch.enable", fetch, session_id,
         [this, session_id](const Json::Value&, const Json::Value*) {
             Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue), session_id);
         });
    return true;
}

void BrowserProcess::OnDetached(const Json::Value& params, const std::string& /*session_id*/) {
    const std::string session_id = Text(params["sessionId"]);
    CefRefPtr<BrowserImpl> gone = books_.Detached(session_id);
    if (gone) PostUi([gone] { gone->OnTargetGone(); });
}

void BrowserProcess::OnWindowOpen(const Json::Value& params, const std::string& /*session_id*/,
                                  CefRefPtr<BrowserImpl> opener) {
    const std::string url = Text(params["url"]);
    const std::string name = Text(params["windowName"]);
    const bool gesture = params["userGesture"].isBool() && params["userGesture"].asBool();
    PostUi([opener, url, name, gesture] {
        AskForWindow(opener, url, name, WOD_NEW_FOREGROUND_TAB, gesture);
    });
}

void BrowserProcess::OnClosed() {
    for (const auto& browser : books_.CloseEverything())
        PostUi([browser] { browser->OnTargetGone(); });
}

}  // namespace cef_port
