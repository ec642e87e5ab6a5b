// A page's events: frames and their addresses, loads, execution contexts, the page script's
// reports and paused requests. Runs on the pipe's reader thread; the client hears of them on
// the UI thread (requests: on the IO thread).
#include <cctype>
#include <unordered_map>

#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"
#include "port/cef/src/key_message.h"
#include "port/cef/src/request_answer.h"

#include "include/cef_request.h"

namespace cef_port {
namespace {

std::string Text(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}
bool Flag(const Json::Value& value) { return value.isBool() && value.asBool(); }
// The address a frame shows: the one it was asked to load, also when that failed and Chromium
// put its error page (chrome-error://chromewebdata/) there instead.
std::string FrameAddress(const Json::Value& frame) {
    const std::string unreachable = Text(frame["unreachableUrl"]);
    if (!unreachable.empty()) return unreachable;  // it keeps its fragment
    return Text(frame["url"]) + Text(frame["urlFragment"]);
}
int Number(const Json::Value& value) {
    if (!value.isNumeric()) return 0;
    const double number = value.asDouble();
    return number > -1e9 && number < 1e9 ? static_cast<int>(number) : 0;
}

// A request header's value, its name matched without regard to letter case as HTTP does.
std::string Header(const Json::Value& headers, const std::string& name) {
    if (!headers.isObject()) return std::string();
    for (const auto& key : headers.getMemberNames()) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) == name[i];
        if (same) return Text(headers[key]);
    }
    return std::string();
}

// The parameters that fail a paused request, Chromium reporting reason to the page.
Json::Value FailedRequest(const std::string& request_id, const char* reason) {
    Json::Value params(Json::objectValue);
    params["requestId"] = request_id;
    params["errorReason"] = reason;
    return params;
}

// What the reply to an answer does: one that sends the request on to the body server gives its
// body back at once when Chromium no longer has the request (the page gave it up while the
// handler was read), rather than when the address expires. The reply never outlives the server:
// the pipe closes before it goes.
DevToolsClient::Reply WithdrawnIfRefused(BodyStreamServer* streams, const DevToolsCall& call) {
    if (!streams || call.body_address.empty()) return nullptr;
    return [streams, address = call.body_address](const Json::Value&, const Json::Value* error) {
        if (error) streams->Withdraw(address);
    };
}

class ContextMenuParams : public CefContextMenuParams {
public:
    ContextMenuParams(int x, int y) : x_(x), y_(y) {}
    int GetXCoord() override { return x_; }
    int GetYCoord() override { return y_; }

private:
    const int x_;
    const int y_;

    IMPLEMENT_REFCOUNTING(ContextMenuParams);
};

}  // namespace

BrowserProcess::PageEventHandler BrowserProcess::PageEventHandlerFor(const std::string& method) {
    static const std::unordered_map<std::string, PageEventHandler> handlers = {
        {"Fetch.requestPaused", &BrowserProcess::OnRequestPaused},
        {"Page.frameNavigated", &BrowserProcess::OnFrameNavigated},
        {"Page.navigatedWithinDocument", &BrowserProcess::OnNavigatedWithinDocument},
        {"Page.frameDetached", &BrowserProcess::OnFrameDetached},
        {"Page.frameRequestedNavigation", &BrowserProcess::OnFrameRequestedNavigation},
        {"Page.frameStoppedLoading", &BrowserProcess::OnFrameStoppedLoading},
        {"Runtime.executionContextCreated", &BrowserProcess::OnContextCreated},
        {"Runtime.executionContextDestroyed", &BrowserProcess::OnContextDestroyed},
        {"Runtime.executionContextsCleared", &BrowserProcess::OnContextsCleared},
        {"Inspector.targetCrashed", &BrowserProcess::OnTargetCrashed},
        {"Page.windowOpen", &BrowserProcess::OnWindowOpen},
        {"Page.downloadWillBegin", &BrowserProcess::OnDownloadWillBegin},
        {"Runtime.bindingCalled", &BrowserProcess::OnReport},
    };
    auto it = handlers.find(method);
    return it == handlers.end() ? nullptr : it->second;
}

void BrowserProcess::OnFrameNavigated(const Json::Value& params, const std::string& session_id,
                                      CefRefPtr<BrowserImpl> browser) {
    const Json::Value& frame = params["frame"];
    const std::string id = Text(frame["id"]);
    if (id.empty()) return;
    CefRefPtr<FrameImpl> f;
    {
        BooksLock lock;
        f = browser->FrameLocked(id);
        FrameImpl::Books& books = f->books();
        const std::string url = FrameAddress(frame);
        // The page a target starts on may commit late; it is not what the browser was asked
        // to show (the frame's url holds that until the first commit).
        const bool placeholder = IsPlaceholder(url);
        if (!books.committed && (!placeholder || books.url == url)) books.committed = true;
        if (books.committed) {
            books.url = url;
            // A new document. Chromium reports its script context after this, and the origin
            // comes from there; until then (the parser may ask for what the markup names) it
            // is the one of the address that committed, which only a document with an origin
            // of its own has ("://": about:blank, srcdoc, data:). Only a sandboxed document's
            // markup is taken for its address's then: its context tells it is opaque.
            const std::string origin = Text(frame["securityOrigin"]);
            books.origin = origin == "://" ? std::string() : origin;
        }
        books.session_id = session_id;
        if (!books.committed) return;
    }
    // An error page runs no page script, so nothing would report its title; it shows the
    // address that failed, as a page without a title does.
    const bool error_page = f->IsMain() && !Text(frame["unreachableUrl"]).empty();
    const std::string address = FrameAddress(frame);
    PostUi([browser, f, error_page, address] {
        if (browser->IsClosed()) return;
        CefRefPtr<CefLoadHandler> handler = browser->client()->GetLoadHandler();
        if (handler) handler->OnLoadStart(browser, f);
        if (!error_page || browser->IsClosed()) return;
        CefRefPtr<CefDisplayHandler> display = browser->client()->GetDisplayHandler();
        if (display) display->OnTitleChange(browser, address);
    });
}

void BrowserProcess::OnNavigatedWithinDocument(const Json::Value& params,
                                               const std::string& /*session_id*/,
                                               CefRefPtr<BrowserImpl> browser) {
    const std::string id = Text(params["frameId"]);
    if (id.empty()) return;
    BooksLock lock;
    browser->FrameLocked(id)->books().url = Text(params["url"]);
}

void BrowserProcess::OnFrameRequestedNavigation(const Json::Value& params,
                                                const std::string& session_id,
                                                CefRefPtr<BrowserImpl> browser) {
    const std::string id = Text(params["frameId"]);
    // A new window's navigation is no navigation of this frame.
    if (id.empty() || Text(params["disposition"]) != "currentTab") return;
    BooksLock lock;
    // The event comes from the renderer of the document that asked, on the session of the
    // target it runs in. The documents of one renderer are of one site (and can reach each
    // other's windows, web security being off): the target's own document stands for it.
    std::string target_id;
    if (!books_.TargetOfLocked(session_id, &target_id)) return;
    const std::string asker = browser->FrameLocked(target_id)->books().origin;
    browser->FrameLocked(id)->books().asked = {Text(params["url"]), asker};
}

void BrowserProcess::OnFrameDetached(const Json::Value& params, const std::string& /*session_id*/,
                                     CefRefPtr<BrowserImpl> browser) {
    // A frame that moves into a process of its own is detached here with reason "swap"
    // and lives on in its own target.
    const std::string id = Text(params["frameId"]);
    if (Text(params["reason"]) == "swap") return;
    BooksLock lock;
    BrowserImpl::Books& page = browser->books();
    if (id != page.target_id) page.frames.erase(id);
}

void BrowserProcess::OnFrameStoppedLoading(const Json::Value& params,
                                           const std::string& /*session_id*/,
                                           CefRefPtr<BrowserImpl> browser) {
    const std::string id = Text(params["frameId"]);
    if (id.empty()) return;
    CefRefPtr<FrameImpl> frame;
    int status;
    {
        BooksLock lock;
        frame = browser->FrameLocked(id);
        if (!frame->books().committed) return;
        status = frame->books().status;
    }
    PostUi([browser, frame, status] {
        if (browser->IsClosed()) return;
        CefRefPtr<CefLoadHandler> handler = browser->client()->GetLoadHandler();
        if (handler) handler->OnLoadEnd(browser, frame, status);
    });
}

void BrowserProcess::OnContextCreated(const Json::Value& params, const std::string& session_id,
                                      CefRefPtr<BrowserImpl> browser) {
    const Json::Value& context = params["context"];
    const Json::Value& aux = context["auxData"];
    const std::string frame_id = Text(aux["frameId"]);
    const int id = Number(context["id"]);
    if (!Flag(aux["isDefault"]) || frame_id.empty() || id == 0) return;
    // Chromium writes an opaque origin as "://".
    const std::string origin = Text(context["origin"]);
    BooksLock lock;
    books_.AddContextLocked(session_id, id, frame_id);
    CefRefPtr<FrameImpl> frame = browser->FrameLocked(frame_id);
    frame->books().context_id = id;
    frame->books().session_id = session_id;
    frame->books().origin = origin == "://" ? "null" : origin;
}

void BrowserProcess::OnContextDestroyed(const Json::Value& params, const std::string& session_id,
                                        CefRefPtr<BrowserImpl> browser) {
    const int id = Number(params["executionContextId"]);
    BooksLock lock;
    std::string frame_id;
    if (!books_.TakeContextLocked(session_id, id, &frame_id)) return;
    auto& frames = browser->books().frames;
    auto frame = frames.find(frame_id);
    if (frame != frames.end() && frame->second->books().context_id == id &&
        frame->second->books().session_id == session_id) {
        frame->second->books().context_id = 0;
        frame->second->books().origin.clear();
    }
}

void BrowserProcess::OnContextsCleared(const Json::Value& /*params*/, const std::string& session_id,
                                       CefRefPtr<BrowserImpl> browser) {
    BooksLock lock;
    books_.ClearContextsLocked(session_id);
    for (auto& frame : browser->books().frames) {
        FrameImpl::Books& books = frame.second->books();
        if (books.session_id != session_id) continue;
        books.context_id = 0;
        books.origin.clear();
    }
}

void BrowserProcess::OnTargetCrashed(const Json::Value& /*params*/,
                                     const std::string& /*session_id*/,
                                     CefRefPtr<BrowserImpl> browser) {
    PostUi([browser] {
        if (browser->IsClosed()) return;
        CefRefPtr<CefRequestHandler> handler = browser->client()->GetRequestHandler();
        if (handler) handler->OnRenderProcessTerminated(browser, TS_PROCESS_CRASHED);
    });
}

void BrowserProcess::OnDownloadWillBegin(const Json::Value& params,
                                         const std::string& /*session_id*/,
                                         CefRefPtr<BrowserImpl> /*browser*/) {
    // Downloads are denied at start, but another client of the debugging port sets Chromium's
    // own behaviour back when it leaves (Playwright does): the download goes, before it writes
    // anything that stays, and the denial holds again.
    Json::Value cancel(Json::objectValue);
    cancel["guid"] = Text(params["guid"]);
    Send("Browser.setDownloadBehavior", DownloadsDenied());
    Send("Browser.cancelDownload", cancel);
}

void BrowserProcess::OnRequestPaused(const Json::Value& params, const std::string& session_id,
                                     CefRefPtr<BrowserImpl> browser) {
    const std::string request_id = Text(params["requestId"]);
    if (request_id.empty()) return;
    const Json::Value& request = params["request"];
    const std::string url = Text(request["url"]);
    const std::string method = Text(request["method"]);
    const std::string frame_id = Text(params["frameId"]);
    const bool document = Text(params["resourceType"]) == "Document";
    const std::string referrer = Header(request["headers"], "referer");
    PausedRequest paused;
    paused.id = request_id;
    paused.method = method;
    const std::string network_id = Text(params["networkId"]);
    if (!network_id.empty()) paused.key = session_id + ' ' + network_id + ' ' + method + ' ' + url;
    if (request["headers"].isObject()) {
        for (const auto& name : request["headers"].getMemberNames())
            paused.headers.emplace_back(name, Text(request["headers"][name]));
    }
    const bool redirect = !Text(params["redirectedRequestId"]).empty();
    CefRefPtr<FrameImpl> frame;
    std::string initiator;
    {
        BooksLock lock;
        // A request that names no frame belongs to no document: the client gets no frame,
        // rather than the main frame, whose address it would trust.
        if (!frame_id.empty()) frame = browser->FrameLocked(frame_id);
        if (frame && document) {
            // A navigation belongs to the frame it loads into, but whoever asked for it
            // started it; one nobody is known to have asked for (history, the browser's own)
            // has no known initiator.
            FrameImpl::Books::Navigation asked;
            std::swap(asked, frame->books().asked);
            if (asked.url.substr(0, asked.url.find('#')) == url) initiator = asked.origin;
        } else if (frame) {
            // A request of a frame's document, of a worker it made, or of an about:blank
            // frame it made (Chromium names the frame whose loader the request used).
            initiator = frame->books().origin;
        }
    }
    if (IsWindowQuestion(url)) {
        OnWindowQuestion(params, session_id, browser, frame);
        return;
    }
    // Holds this process by its raw pointer: Shutdown runs every IO task already posted before
    // it deletes the process (see Send).
    auto hand_on = [this, browser, frame, paused, url, method, document, referrer, redirect,
                    session_id](const std::string& initiator) {
        PostIo([this, browser, frame, paused, url, method, document, referrer, redirect, initiator,
                session_id] {
            AnswerOnIo(browser, frame, paused, url, method, document, referrer, redirect, initiator,
                       session_id);
        });
    };
    if (document || !frame || !initiator.empty()) {
        hand_on(initiator);
        return;
    }
    // A new document's first requests may pass its interception before Chromium has told its
    // origin, which its renderer reports on another way: once a call through that renderer is
    // answered, what it reported before has come. The reply holds this process by its raw
    // pointer: replies never outlive it (see Send).
    Json::Value barrier(Json::objectValue);
    barrier["expression"] = "0";
    Send("Runtime.evaluate", barrier, session_id,
         [frame, hand_on](const Json::Value&, const Json::Value*) {
             std::string origin;
             {
                 BooksLock lock;
                 origin = frame->books().origin;
             }
             hand_on(origin);
         });
}

void BrowserProcess::AnswerOnIo(CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
                                const PausedRequest& paused, const std::string& url,
                                const std::string& method, bool document,
                                const std::string& referrer, bool redirect,
                                const std::string& initiator, const std::string& session_id) {
    // A request that Chromium starts again asks nothing of the handler a second time.
    DevToolsCall call;
    if (streams_ && AnswerRestartedRequest(paused, *streams_, &call)) {
        client_->CallWithText(call.method, call.params, session_id,
                              WithdrawnIfRefused(streams_.get(), call));
        return;
    }
    CefRefPtr<CefResourceHandler> handler;
    // A handler that fails, or an answer that cannot be made, fails the request: left to
    // Chromium, it would load the address itself, which the handler may have been there to
    // keep it from.
    bool failed = false;
    CefRefPtr<CefClient> client = browser->client();
    CefRefPtr<CefRequestHandler> requests = client ? client->GetRequestHandler() : nullptr;
    if (requests) {
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(url);
        request->SetMethod(method);
        request->SetReferrerURL(referrer);
        request->SetResourceType(!document                   ? RT_SUB_RESOURCE
                                 : !frame || frame->IsMain() ? RT_MAIN_FRAME
                                                             : RT_SUB_FRAME);
        request->SetInitiatorOrigin(initiator);
        request->SetRedirect(redirect);
        // Whatever the handler does, the request is answered and the IO thread goes on.
        try {
            handler = requests->GetResourceHandler(browser, frame, request);
        } catch (...) {
            failed = true;
        }
    }
    if (!failed) {
        try {
            if (handler && !streams_) streams_ = std::make_unique<BodyStreamServer>();
            call = AnswerPausedRequest(paused, handler, streams_.get());
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        Send("Fetch.failRequest", FailedRequest(paused.id, "Failed"), session_id);
        return;
    }
    if (document && frame) {
        // The status OnLoadEnd reports: the engine's own, else what Chromium loads is
        // taken as a success (the network's answer is not followed).
        BooksLock lock;
        frame->books().status = handler ? call.status : 200;
    }
    client_->CallWithText(call.method, call.params, session_id,
                          WithdrawnIfRefused(streams_.get(), call));
}

void BrowserProcess::OnReport(const Json::Value& params, const std::string& session_id,
                              CefRefPtr<BrowserImpl> browser) {
    if (Text(params["name"]) != kReportBinding) return;
    Json::Value report;
    // The page can call the binding itself: whatever it sends is only ever read, never trusted
    // to have a shape.
    if (!ParseJson(Text(params["payload"]), &report) || !report.isObject()) return;
    const std::string type = Text(report["type"]);
    CefRefPtr<FrameImpl> frame;
    {
        BooksLock lock;
        std::string frame_id;
        frame =
            books_.FindContextLocked(session_id, Number(params["executionContextId"]), &frame_id)
                ? browser->FrameLocked(frame_id)
                : browser->main_frame();
    }
    if (type == "title") {
        if (!frame->IsMain()) return;
        const std::string title = Text(report["title"]);
        PostUi([browser, title] {
            if (browser->IsClosed()) return;
            CefRefPtr<CefDisplayHandler> handler = browser->client()->GetDisplayHandler();
            if (handler) handler->OnTitleChange(browser, title);
        });
    } else if (type == "key") {
        KeyRelease key;
        key.key_code = Number(report["keyCode"]);
        key.code = Text(report["code"]);
        key.alt = Flag(report["alt"]);
        key.ctrl = Flag(report["ctrl"]);
        key.shift = Flag(report["shift"]);
        if (key.key_code <= 0 || key.key_code > 255) return;
        PostUi([browser, key] {
            if (browser->IsClosed()) return;
            CefRefPtr<CefKeyboardHandler> handler = browser->client()->GetKeyboardHandler();
            if (!handler) return;
            MSG msg = KeyReleaseMessage(key, browser->GetWindowHandle());
            CefKeyEvent event;
            event.type = KEYEVENT_KEYUP;
            event.windows_key_code = key.key_code;
            event.native_key_code = static_cast<int>(msg.lParam);
            event.is_system_key = msg.message == WM_SYSKEYUP;
            bool shortcut = false;
            if (!handler->OnPreKeyEvent(browser, event, &msg, &shortcut))
                handler->OnKeyEvent(browser, event, &msg);
        });
    } else if (type == "menu") {
        const int x = Number(report["x"]);
        const int y = Number(report["y"]);
        PostUi([browser, frame, x, y] {
            if (browser->IsClosed()) return;
            CefRefPtr<CefContextMenuHandler> handler = browser->client()->GetContextMenuHandler();
            if (!handler) return;
            CefRefPtr<CefMenuModel> model = CefMenuModel::CreateDefault();
            handler->OnBeforeContextMenu(browser, frame, new ContextMenuParams(x, y), model);
        });
    }
}

}  // namespace cef_port
