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
    // Paused requests of the browser itself: its browser-wide interception of documents.
    if (session_id.empty()) {
        if (method == "Fetch.requestPaused") OnDocumentRequest(params);
        return;
    }
    // Everything else is a page's, handed on with the browser whose session it came in on.
    const PageEventHandler handler = PageEventHandlerFor(method);
    if (!handler) return;
    CefRefPtr<BrowserImpl> browser;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        auto it = sessions_.find(session_id);
        if (it != sessions_.end()) browser = it->second.browser;
    }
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
    bool tools = false;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        auto it = sessions_.find(session_id);
        tools = it != sessions_.end() && it->second.browser && it->second.browser->IsDevTools();
    }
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

BrowserProcess::Binding BrowserProcess::BindLocked(CefRefPtr<BrowserImpl> browser,
                                                   const std::string& target_id,
                                                   const std::string& session_id,
                                                   const std::string& url) {
    // Decided and written in one hold of the books: a browser is either in them when the pipe
    // closes or its target goes, and then hears of it, or finds out here.
    if (browser->IsClosed()) return Binding::kClosed;
    if (gone_) return Binding::kGone;
    // Posted before the books know the session, so that OnAfterCreated precedes every event
    // of the page on the UI thread.
    PostUi([browser] { browser->OnCreated(); });
    BrowserImpl::Books& page = browser->books();
    page.target_id = target_id;
    page.session_id = session_id;
    CefRefPtr<FrameImpl> main = browser->main_frame();
    main->books().id = target_id;
    main->books().session_id = session_id;
    main->books().committed = url.empty();
    page.frames[target_id] = main;
    sessions_[session_id] = Session{target_id, "page", browser};
    return Binding::kBound;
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

void BrowserProcess::Bind(CefRefPtr<BrowserImpl> browser, const std::string& target_id,
                          const std::string& session_id, bool waiting, const std::string& url) {
    Binding binding;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        binding = BindLocked(browser, target_id, session_id, url);
    }
    Bound(binding, browser, target_id, session_id, waiting, url);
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
        CefRefPtr<BrowserImpl> browser;
        std::string url;
        bool keep_waiting = false;
        bool spare = false;
        {
            std::lock_guard<CheckedMutex> lock(books_);
            auto it = awaited_.find(target_id);
            if (it != awaited_.end()) {
                browser = it->second.browser;
                url = it->second.url;
                awaited_.erase(it);
            } else if (!spare_seen_ && opener.empty()) {
                spare_seen_ = true;
                spare_target_ = target_id;
                spare_session_ = session_id;
                spare = true;
            } else if (opener.empty() && (browser = TakeAppWindowLocked(Text(info["url"]), &url))) {
                // An app window asked for by a second start of Chromium.
            } else if (opener.empty() && creations_in_flight_ > 0) {
                // Ours, most likely: Chromium attaches a new target before it answers the call
                // that created it.
                early_[target_id] = Attached{session_id, waiting};
                keep_waiting = true;
            }
        }
        if (browser) {
            Bind(browser, target_id, session_id, waiting, url);
        } else if (spare) {
            if (waiting)
                Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue), session_id);
        } else if (!keep_waiting) {
            // Not ours. One with an opener was put to the handler at Page.windowOpen.
            const Json::Value& access = info["canAccessOpener"];
            OnStray(target_id, session_id, access.isBool() && access.asBool(), !opener.empty());
        }
        return;
    }

    if (type == "iframe") {
        CefRefPtr<BrowserImpl> browser;
        {
            std::lock_guard<CheckedMutex> lock(books_);
            auto it = sessions_.find(parent_session);
            if (it != sessions_.end()) {
                browser = it->second.browser;
                sessions_[session_id] = Session{target_id, type, browser};
                // An out-of-process frame's target id is the frame's id.
                browser->FrameLocked(target_id)->books().session_id = session_id;
            }
        }
        if (browser) {
            SetUpSession(session_id, waiting, std::string());
            return;
        }
    }
    // Workers and Chromium's own pages were paused for us too; they only need to go on.
    if (waiting)
        Send("Runtime.runIfWaitingForDebugger", Json::Value(Json::objectValue), session_id);
}

void BrowserProcess::OnDetached(const Json::Value& params, const std::string& /*session_id*/) {
    const std::string session_id = Text(params["sessionId"]);
    CefRefPtr<BrowserImpl> gone;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        if (session_id == spare_session_) {
            spare_target_.clear();
            spare_session_.clear();
        }
        for (auto it = early_.begin(); it != early_.end();)
            it = it->second.session_id == session_id ? early_.erase(it) : std::next(it);
        auto it = sessions_.find(session_id);
        if (it == sessions_.end()) return;
        if (it->second.type == "page") gone = it->second.browser;
        for (auto c = contexts_.begin(); c != contexts_.end();)
            c = c->first.first == session_id ? contexts_.erase(c) : std::next(c);
        sessions_.erase(it);
    }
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
    std::set<CefRefPtr<BrowserImpl>> browsers;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        gone_ = true;
        for (const auto& entry : sessions_)
            if (entry.second.browser) browsers.insert(entry.second.browser);
        for (const auto& entry : awaited_) browsers.insert(entry.second.browser);
        sessions_.clear();
        awaited_.clear();
        early_.clear();
        contexts_.clear();
        spare_target_.clear();
        spare_session_.clear();
    }
    for (const auto& browser : browsers) PostUi([browser] { browser->OnTargetGone(); });
}

}  // namespace cef_port
