// CEF's browser process on Chromium: the Chromium process, the DevTools session with it, the
// UI and IO threads, and the targets (pages, out-of-process frames) that show the browsers.
//
// Threads: events arrive on the pipe's reader thread. It only keeps the books (which session
// belongs to which browser, frame addresses, execution contexts) and hands everything that
// calls the client to the UI thread (pal_post_task) or, for paused requests, to the IO thread.
#pragma once

#include <windows.h>

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "port/cef/src/body_stream_server.h"
#include "port/cef/src/books.h"
#include "port/cef/src/chromium_process.h"
#include "port/cef/src/devtools_client.h"
#include "port/cef/src/io_thread.h"
#include "port/cef/src/request_answer.h"
#include "port/cef/src/thread_checks.h"

namespace cef_port {

class BrowserImpl;
class FrameImpl;

// The binding through which the page script reports, and the script itself.
extern const char kReportBinding[];
extern const char kPageScript[];
// The binding that tells the page script it runs in the developer tools' front end.
extern const char kToolsBinding[];
// What a target made by Target.createTarget shows before its browser navigates it.
extern const char kNewTargetUrl[];

// What a window Chromium opens for a browser shows before the browser navigates it, the window
// it opens at start being number 0. Chromium names an app window's X window after its first
// address, so the number also tells the windows apart on screen: the X window's class name
// holds WindowMarker(number).
std::string WindowPlaceholder(int number);
std::string WindowMarker(int number);
// Whether url is a page a target shows before its browser navigates it.
bool IsPlaceholder(const std::string& url);
// Whether url is where the page script asks whether a new window may open (new_windows.cpp).
bool IsWindowQuestion(const std::string& url);

class BrowserProcess {
public:
    // The running browser process, or null before CefInitialize and after CefShutdown.
    static BrowserProcess* Get();
    ~BrowserProcess();

    // Starts Chromium; false when it cannot be started. Called on the UI thread.
    static bool Start(const CefSettings& settings, CefRefPtr<CefApp> app);
    // Starts on a DevTools pipe to a browser that runs already, started by someone else (a
    // test's stand-in for Chromium): no process of ours is behind it. Called on the UI thread.
    static bool StartOnPipe(pal::unique_fd pipe, int remote_debugging_port);
    // Closes Chromium (Browser.close), waits for it a bounded time, then kills it.
    static void Shutdown();

    // Sends a call to Chromium; session_id empty for the browser itself. reply runs on the
    // reader thread, or at once on the caller's when the pipe has already gone.
    //
    // Replies, events and IO tasks hold the process by its raw pointer (this): the process
    // outlives every one of them. It is deleted only by Shutdown and by a failed Start, and
    // both first close the DevTools client, which ends the reader thread after running every
    // reply still waiting, and stop the IO thread, which runs what was already posted. A call
    // sent after that is answered at once, before the process goes. The destructor checks the
    // first half in debug builds.
    void Send(const std::string& method, const Json::Value& params,
              const std::string& session_id = std::string(), DevToolsClient::Reply reply = nullptr);
    bool PostUi(std::function<void()> task);
    bool PostIo(std::function<void()> task);
    DWORD ui_thread() const { return ui_thread_; }
    int remote_debugging_port() const { return debugging_port_; }
    // "host:port" where Chromium's DevTools server really listens (another program may hold
    // 127.0.0.1 at the port asked for); empty without a debugging port.
    std::string DevToolsHost() const;
    bool IsGone() const;
    pid_t chromium_pid() const { return chromium_.pid(); }

    // UI thread: shows browser's page for url in a target of its own: the window Chromium
    // opened at start for the first browser; for later ones an app window that a second start
    // of Chromium on the same profile asks the running one for, or without a display (or when
    // that fails) a new target in an ordinary window.
    bool OpenTarget(CefRefPtr<BrowserImpl> browser, const std::string& url);
    // Any thread: the browser stops receiving events of its target.
    void Forget(BrowserImpl* browser);

private:
    BrowserProcess();
    // Makes the running process and lets launch start it; false, and no process, when
    // launch fails.
    static bool Begin(const std::function<bool(BrowserProcess&)>& launch);
    bool Launch(const CefSettings& settings, CefRefPtr<CefApp> app);
    // Starts the session on pipe (reader and IO threads) and has Chromium attach its targets;
    // false, with both threads ended, when Chromium does not answer.
    bool Connect(pal::unique_fd pipe);
    void RemoveTemporaryProfile();

    // Reader thread: every event, handed to its handler by method name.
    void OnEvent(const std::string& method, const Json::Value& params,
                 const std::string& session_id);
    void OnClosed();

    // Reader thread: targets coming and going (target_events.cpp). session_id is the session
    // the event came in on: empty for the browser's own, a page's for its frames' targets.
    using TargetEventHandler = void (BrowserProcess::*)(const Json::Value& params,
                                                        const std::string& session_id);
    void OnAttached(const Json::Value& params, const std::string& parent_session);
    void OnDetached(const Json::Value& params, const std::string& session_id);
    // A shared worker: its requests are intercepted and go to a browser's client; false when
    // there is no browser to take them.
    bool OnSharedWorker(const std::string& target_id, const std::string& session_id,
                        const std::string& url);
    // New windows none of our browsers asked for (new_windows.cpp): popups, links and forms
    // opened in a new window by a script, a target or a modifier key. They are never shown and
    // nothing they request leaves the browser; the handler is asked once for each.
    // A page target that is not ours: closed before it runs, unless it shares its opener's
    // renderer (which then waits with it); such a one runs closing, its requests refused.
    void OnStray(const std::string& target_id, const std::string& session_id, bool shares_renderer,
                 bool asked);
    // Every document request of the browser, paused browser-wide after the page's own
    // interception let it through: ours go on, a stray's are refused (the first one asks the
    // handler, when no Page.windowOpen did).
    void OnDocumentRequest(const Json::Value& params);
    // A request to Chromium's debugging server, paused browser-wide behind every other
    // interception (and before the first of a frame that runs before its target could be
    // held): only the developer tools this stand-in opens may use it. False when the request
    // is not one.
    bool OnDevToolsRequest(const Json::Value& params);
    // A request of a stray's own session.
    void OnStrayRequest(const Json::Value& params, const std::string& session_id);
    // UI thread: the handler decides on a new window for url; an allowed one opens as a new
    // browser of the client. A window the page asked about already (OnWindowQuestion) is not
    // put to the handler again.
    static void AskForWindow(CefRefPtr<BrowserImpl> opener, const std::string& url,
                             const std::string& name, WindowOpenDisposition disposition,
                             bool gesture);
    // The page script's question, before a new window exists, whether the handler allows it:
    // a synchronous request of the page that is answered here and never leaves the browser.
    void OnWindowQuestion(const Json::Value& params, const std::string& session_id,
                          CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame);

    // Reader thread: the events of a browser's page and frames (page_events.cpp), with the
    // browser whose session they came in on.
    using PageEventHandler = void (BrowserProcess::*)(const Json::Value& params,
                                                      const std::string& session_id,
                                                      CefRefPtr<BrowserImpl> browser);
    // The handler of a page event, null for the events nobody needs.
    static PageEventHandler PageEventHandlerFor(const std::string& method);
    void OnFrameNavigated(const Json::Value& params, const std::string& session_id,
                          CefRefPtr<BrowserImpl> browser);
    void OnNavigatedWithinDocument(const Json::Value& params, const std::string& session_id,
                                   CefRefPtr<BrowserImpl> browser);
    void OnFrameDetached(const Json::Value& params, const std::string& session_id,
                         CefRefPtr<BrowserImpl> browser);
    // A document asks for a frame's navigation: noted in that frame's books with the origin of
    // the renderer's document it came from.
    void OnFrameRequestedNavigation(const Json::Value& params, const std::string& session_id,
                                    CefRefPtr<BrowserImpl> browser);
    void OnFrameStoppedLoading(const Json::Value& params, const std::string& session_id,
                               CefRefPtr<BrowserImpl> browser);
    void OnContextCreated(const Json::Value& params, const std::string& session_id,
                          CefRefPtr<BrowserImpl> browser);
    void OnContextDestroyed(const Json::Value& params, const std::string& session_id,
                            CefRefPtr<BrowserImpl> browser);
    void OnContextsCleared(const Json::Value& params, const std::string& session_id,
                           CefRefPtr<BrowserImpl> browser);
    void OnTargetCrashed(const Json::Value& params, const std::string& session_id,
                         CefRefPtr<BrowserImpl> browser);
    // window.open, a link or form to a new window and the like: the opener's handler decides,
    // and an allowed popup opens as a new browser.
    void OnWindowOpen(const Json::Value& params, const std::string& session_id,
                      CefRefPtr<BrowserImpl> opener);
    void OnRequestPaused(const Json::Value& params, const std::string& session_id,
                         CefRefPtr<BrowserImpl> browser);
    // IO thread: asks the client for the handler of a paused request and answers it.
    void AnswerOnIo(CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
                    const PausedRequest& paused, const std::string& url, const std::string& method,
                    bool document, const std::string& referrer, bool redirect,
                    const std::string& initiator, const std::string& session_id);
    // A download of Chromium's own, begun although downloads are denied.
    void OnDownloadWillBegin(const Json::Value& params, const std::string& session_id,
                             CefRefPtr<BrowserImpl> browser);
    // The page script's reports through its binding.
    void OnReport(const Json::Value& params, const std::string& session_id,
                  CefRefPtr<BrowserImpl> browser);

    // What follows once the books have bound browser to an attached target (or found it
    // closed, or Chromium gone): the page session's set-up, then the navigation to url unless
    // it is empty.
    void Bound(Binding binding, CefRefPtr<BrowserImpl> browser, const std::string& target_id,
               const std::string& session_id, bool waiting, const std::string& url);
    // Readies a page or frame session; once Chromium has answered every set-up call, lets a
    // waiting target run and navigates to url unless it is empty.
    void SetUpSession(const std::string& session_id, bool waiting, const std::string& url);

    // UI thread: the two ways OpenTarget makes a target for a later browser (app_windows.cpp).
    // StartAppWindow is false when this Chromium cannot be asked for one.
    bool StartAppWindow(CefRefPtr<BrowserImpl> browser, const std::string& url);
    void CreateTarget(CefRefPtr<BrowserImpl> browser, const std::string& url);
    // UI thread: the app window asked for with placeholder has not come; the browser gets a
    // target the ordinary way, unless the window came meanwhile.
    void AppWindowMissing(CefRefPtr<BrowserImpl> browser, const std::string& placeholder);

    // Set on the UI thread before the reader and IO threads start, then only read.
    DWORD ui_thread_ = 0;
    int debugging_port_ = 0;
    ChromiumProcess chromium_;
    std::unique_ptr<DevToolsClient> client_;
    std::unique_ptr<IoThread> io_;
    // Large bodies of resource handlers; made on the IO thread when first needed, and only
    // touched there until Shutdown.
    std::unique_ptr<BodyStreamServer> streams_;
    std::string temporary_profile_;
    std::string profile_;
    // Chromium's program and the switches with which a second start of it reaches this one
    // (empty when this process did not start Chromium, or without a display).
    std::string program_;
    std::vector<std::string> second_start_switches_;
    bool keep_stderr_ = false;

    // Sessions, targets, windows, frames and contexts (books.h).
    Books books_;
};

// The parameters of Browser.setDownloadBehavior that deny Chromium's own downloads: CEF downloads
// nothing unless the client has a download handler, which the engine has not.
Json::Value DownloadsDenied();

}  // namespace cef_port
