#include "port/cef/src/browser_impl.h"

#include <atomic>

#include "port/cef/src/browser_process.h"

namespace cef_port {
namespace {

std::atomic<int> next_browser_id{1};

// A sourceURL comment ends at the line's end; a line break in the name would end it early and
// run the rest as code.
std::string SourceUrlComment(const std::string& url) {
    if (url.empty() || url.find_first_of("\r\n") != std::string::npos ||
        url.find("\u2028") != std::string::npos || url.find("\u2029") != std::string::npos)
        return "";
    return "\n//# sourceURL=" + url;
}

}  // namespace

FrameImpl::FrameImpl(CefRefPtr<BrowserImpl> owner, std::string frame_id, bool main) : main_(main) {
    books_.id = std::move(frame_id);
    books_.browser = owner;
}

FrameImpl::Books& FrameImpl::books() {
    books_mutex.AssertHeld();
    return books_;
}

CefString FrameImpl::GetURL() {
    BooksLock lock;
    return books().url;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
    BooksLock lock;
    return books().browser.get();
}

void FrameImpl::LoadURL(const CefString& target) {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process) return;
    Json::Value params(Json::objectValue);
    params["url"] = target.ToString();
    std::string session;
    {
        BooksLock lock;
        const Books& frame = books();
        if (!frame.browser || frame.id.empty()) return;
        session = main_ ? frame.browser->books().session_id : frame.session_id;
        if (!main_) params["frameId"] = frame.id;
    }
    if (!session.empty()) process->Send("Page.navigate", params, session);
}

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                  int /*start_line*/) {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process) return;
    Json::Value params(Json::objectValue);
    params["expression"] = code.ToString() + SourceUrlComment(script_url.ToString());
    std::string session;
    {
        BooksLock lock;
        const Books& frame = books();
        if (!frame.browser) return;
        session = main_ ? frame.browser->books().session_id : frame.session_id;
        // Without a context the call would run in the page's main frame instead.
        if (frame.context_id != 0)
            params["contextId"] = frame.context_id;
        else if (!main_)
            return;
    }
    if (!session.empty()) process->Send("Runtime.evaluate", params, session);
}

BrowserImpl::BrowserImpl(const CefWindowInfo& info, CefRefPtr<CefClient> client, bool devtools)
    : id_(next_browser_id++), devtools_(devtools), client_(client) {
    main_frame_ = new FrameImpl(this, std::string(), true);
    DWORD style = info.style;
    int x = info.x, y = info.y, width = info.width, height = info.height;
    if (!info.parent_window) {
        // A browser with no place given gets a top-level window of its own.
        style = (style & ~WS_CHILD) | (style ? 0 : WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        if (width <= 0 || height <= 0) x = y = width = height = CW_USEDEFAULT;
    }
    // The window holds a reference until it is gone (WM_NCDESTROY).
    AddRef();
    hwnd_ = CreateWindowExA(info.ex_style, BrowserWindowClass(), info.window_name.c_str(), style, x,
                            y, width, height, info.parent_window, info.menu,
                            GetModuleHandleA(nullptr), this);
    if (!hwnd_) Release();
}

void BrowserImpl::Discard() {
    // Called while the caller still holds its reference, never from the constructor: the
    // main frame's reference may be the last but one.
    if (hwnd_) return;
    BooksLock lock;
    main_frame_->books().browser = nullptr;
}

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
    return that && that->GetIdentifier() == id_;
}

BrowserImpl::Books& BrowserImpl::books() {
    books_mutex.AssertHeld();
    return books_;
}

CefRefPtr<FrameImpl> BrowserImpl::FrameLocked(const std::string& frame_id) {
    Books& page = books();
    auto it = page.frames.find(frame_id);
    if (it != page.frames.end()) return it->second;
    CefRefPtr<FrameImpl> frame = new FrameImpl(this, frame_id, false);
    frame->books().session_id = page.session_id;
    page.frames[frame_id] = frame;
    return frame;
}

std::string BrowserImpl::target_id() {
    BooksLock lock;
    return books().target_id;
}

std::string BrowserImpl::session_id() {
    BooksLock lock;
    return books().session_id;
}

void BrowserImpl::SendToPage(const std::string& method, const Json::Value& params) {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process) return;
    const std::string session = session_id();
    if (!session.empty()) process->Send(method, params, session);
}

void BrowserImpl::Reload() {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process) return;
    std::string session;
    {
        BooksLock lock;
        session = books().session_id;
        // The document asks for itself again: whatever it may call, it may call again.
        FrameImpl::Books& main = main_frame_->books();
        main.asked = {main.url, main.origin};
    }
    if (session.empty()) return;
    // A reload starts in the browser process, scripts run in the page's renderer, and the two
    // keep no order between them. Scripts the caller runs right after Reload (the key report
    // after F5) must still reach the current document, as in CEF: the reload waits for a
    // round trip through the renderer, behind which those scripts queue.
    Json::Value barrier(Json::objectValue);
    barrier["expression"] = "0";
    // The reply holds the process by its raw pointer: replies never outlive it (see
    // BrowserProcess::Send).
    process->Send("Runtime.evaluate", barrier, session,
                  [process, session](const Json::Value&, const Json::Value*) {
                      process->Send("Page.reload", Json::Value(Json::objectValue), session);
                  });
}

void BrowserImpl::StopLoad() { SendToPage("Page.stopLoading", Json::Value(Json::objectValue)); }

void BrowserImpl::CloseBrowser(bool /*force_close*/) {
    if (closed_ || !hwnd_) return;
    CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
    // true: the client closes the window itself; the browser closes when it is destroyed.
    if (handler && handler->DoClose(this)) return;
    HWND root = GetAncestor(hwnd_, GA_ROOT);
    PostMessageA(root ? root : hwnd_, WM_CLOSE, 0, 0);
}

void BrowserImpl::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefBrowserSettings& /*settings*/,
                               const CefPoint& /*inspect_element_at*/) {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process) return;
    const std::string host = process->DevToolsHost();
    if (host.empty()) return;
    const std::string target = target_id();
    if (target.empty()) return;
    // Chromium's bundled front end, served on the debugging port (the address that
    // /json/list gives points to the internet): the one Chromium shows for its own pages, not
    // the one for remote devices, which shows a copy of the page with an address bar.
    const std::string url =
        "http://" + host + "/devtools/devtools_app.html?ws=" + host + "/devtools/page/" + target;
    OpenBrowser(windowInfo, client, url, true);
}

void BrowserImpl::OnCreated() {
    if (closed_ || ui_->created) return;
    ui_->created = true;
    CefRefPtr<BrowserImpl> self(this);
    // The watch ends by itself when the window is destroyed.
    pal_watch_window(hwnd_, [self](HWND) { self->FollowWindow(); });
    CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler();
    if (handler) handler->OnAfterCreated(this);
    FollowWindow();
}

void BrowserImpl::OnTargetGone() {
    if (closed_ || ui_->target_gone) return;
    ui_->target_gone = true;
    if (!ui_->created || !IsWindow(hwnd_)) {
        // Never shown to the client: it goes without a word.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        return;
    }
    // As when the user closes the window that holds a browser: the top-level window is asked.
    HWND root = GetAncestor(hwnd_, GA_ROOT);
    PostMessageA(root ? root : hwnd_, WM_CLOSE, 0, 0);
}

void BrowserImpl::RememberAllowedWindow(const AllowedWindow& window) {
    // A page that asks and then opens nothing leaves its answer here: only the latest few are
    // kept.
    const size_t kKept = 16;
    std::vector<AllowedWindow>& allowed = ui_->allowed;
    if (allowed.size() >= kKept) allowed.erase(allowed.begin());
    allowed.push_back(window);
}

bool BrowserImpl::TakeAllowedWindow(const std::string& url, AllowedWindow* window) {
    std::vector<AllowedWindow>& allowed = ui_->allowed;
    for (auto it = allowed.begin(); it != allowed.end(); ++it) {
        if (it->url != url) continue;
        *window = *it;
        allowed.erase(it);
        return true;
    }
    return false;
}

void BrowserImpl::OnWindowDestroyed() {
    if (closed_) return;
    closed_ = true;
    pal_stop_showing(ui_->shown);
    ui_->allowed.clear();
    BrowserProcess* process = BrowserProcess::Get();
    if (process) {
        const std::string target = target_id();
        if (!ui_->target_gone && !target.empty()) {
            Json::Value params(Json::objectValue);
            params["targetId"] = target;
            process->Send("Target.closeTarget", params);
        }
        process->Forget(this);
    }
    if (ui_->created) {
        CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler();
        if (handler) handler->OnBeforeClose(this);
    }
    // Frames keep their browser alive; a closed browser lets them go.
    std::map<std::string, CefRefPtr<FrameImpl>> frames_left;
    BooksLock lock;
    frames_left.swap(books().frames);
    main_frame_->books().browser = nullptr;
    for (auto& frame : frames_left) frame.second->books().browser = nullptr;
}

}  // namespace cef_port
