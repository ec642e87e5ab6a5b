#include "port/cef/src/browser_process.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <thread>

#include <boost/filesystem.hpp>

#include "port/cef/src/browser_impl.h"
#include "port/cef/src/chromium_switches.h"
#include "port/cef/src/devtools_address.h"

namespace cef_port {
namespace {

// The one browser process. Get() is read on the reader and IO threads too, so the pointer is
// atomic and only cleared once those threads have ended.
std::atomic<BrowserProcess*> running{nullptr};

const auto kStartTimeout = std::chrono::seconds(30);
const auto kCloseTimeout = std::chrono::seconds(5);

std::string CurrentDir() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

}  // namespace

const char kReportBinding[] = "__quarnelReport";
const char kToolsBinding[] = "__quarnelTools";
const char kNewTargetUrl[] = "about:blank";

// Chromium opens an app window only for a real address; an empty page that names its window
// in a comment waits there for its browser.
std::string WindowPlaceholder(int number) {
    return "data:text/html,<!--" + WindowMarker(number) + ">";
}

// Chromium's name for the window is made from its first address, with '<' and '>' replaced:
// "text_html,_!--quarnel-window-1--". The dashes that close the number keep window 1 from
// matching window 10.
std::string WindowMarker(int number) { return "quarnel-window-" + std::to_string(number) + "--"; }

bool IsPlaceholder(const std::string& url) {
    static const std::string first = WindowPlaceholder(0);
    static const std::string prefix = first.substr(0, first.find("0--"));
    return url == kNewTargetUrl || url.compare(0, prefix.size(), prefix) == 0;
}

Json::Value DownloadsDenied() {
    Json::Value params(Json::objectValue);
    params["behavior"] = "deny";
    return params;
}

BrowserProcess* BrowserProcess::Get() { return running.load(std::memory_order_acquire); }

bool BrowserProcess::Start(const CefSettings& settings, CefRefPtr<CefApp> app) {
    return Begin([&](BrowserProcess& process) { return process.Launch(settings, app); });
}

bool BrowserProcess::StartOnPipe(pal::unique_fd pipe, int remote_debugging_port) {
    return Begin([&](BrowserProcess& process) {
        process.debugging_port_ = remote_debugging_port;
        return process.Connect(std::move(pipe));
    });
}

bool BrowserProcess::Begin(const std::function<bool(BrowserProcess&)>& launch) {
    if (Get()) return false;
    std::unique_ptr<BrowserProcess> process(new BrowserProcess());
    process->ui_thread_ = GetCurrentThreadId();
    // Visible before the first event can arrive: the reader starts inside launch.
    running.store(process.get(), std::memory_order_release);
    if (!launch(*process)) {
        running.store(nullptr, std::memory_order_release);
        return false;
    }
    process.release();
    return true;
}

BrowserProcess::BrowserProcess()
    // Holds this process by its raw pointer: the books are part of it.
    : books_([this](CefRefPtr<BrowserImpl> browser) {
          PostUi([browser] { browser->OnCreated(); });
      }) {}

BrowserProcess::~BrowserProcess() {
    // Replies and events hold this process by its raw pointer: none may come any more.
    assert((!client_ || client_->IsClosed()) && "browser process deleted with its pipe open");
}

bool BrowserProcess::Launch(const CefSettings& settings, CefRefPtr<CefApp> app) {
    debugging_port_ = settings.remote_debugging_port;
    const std::string program = FindChromium();
    if (program.empty()) return false;

    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    if (app) app->OnBeforeCommandLineProcessing(CefString(), command_line);

    std::string profile;
    if (!settings.cache_path.empty())
        profile = AbsolutePath(settings.cache_path.ToString(), CurrentDir());
    // CEF keeps no profile without a cache path; Chromium needs one, so it gets a private one
    // that goes with it (a shared default profile would hand our launch to another running
    // Chromium). So does a start whose profile another browser holds, another engine of the
    // same install: Chromium would hand our launch to that one, and this engine would have none.
    if (profile.empty() || ProfileInUse(profile)) {
        char pattern[] = "/tmp/quarnel-chromium-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        profile = temporary_profile_ = pattern;
    }
    profile_ = profile;
    const char* log = getenv("QUARNEL_CHROMIUM_STDERR");
    keep_stderr_ = log && *log;
    const bool headless = NoDisplay();
    if (!headless) {
        program_ = program;
        second_start_switches_ = SecondStartSwitches(settings, profile);
    }
    pal::unique_fd fd = chromium_.Start(program,
                                        ChromiumSwitches(settings, command_line->GetArgv(), profile,
                                                         headless, WindowPlaceholder(0)),
                                        keep_stderr_);
    if (!fd.valid()) {
        RemoveTemporaryProfile();
        return false;
    }
    if (!Connect(std::move(fd))) {
        chromium_.Kill();
        chromium_.WaitFor(kCloseTimeout);
        RemoveTemporaryProfile();
        return false;
    }
    return true;
}

bool BrowserProcess::Connect(pal::unique_fd pipe) {
    io_.reset(new IoThread());
    // Events and the end of the pipe reach this process on the reader thread, which Shutdown
    // ends before it deletes the process.
    client_.reset(new DevToolsClient(
        std::move(pipe),
        [this](const std::string& method, const Json::Value& params, const std::string& session) {
            OnEvent(method, params, session);
        },
        [this] { OnClosed(); }));
    client_->Start();

    // Chromium attaches the targets that exist before it replies, so once this returns the
    // first window is known and the first browser can take it.
    Json::Value attach(Json::objectValue);
    attach["autoAttach"] = true;
    attach["waitForDebuggerOnStart"] = true;
    attach["flatten"] = true;
    // Documents are also intercepted browser-wide, behind each page's own interception: a
    // window Chromium opens by itself (a link opened with a modifier key) requests its address
    // before its target can be held.
    Json::Value pattern(Json::objectValue);
    pattern["urlPattern"] = "*";
    pattern["resourceType"] = "Document";
    Json::Value documents(Json::objectValue);
    documents["patterns"].append(pattern);
    // So are requests to the debugging server, whatever the frame: a frame that runs before
    // its target can be held (a sandboxed one) makes its first requests unseen by any page's
    // interception.
    if (debugging_port_ > 0) {
        Json::Value port(Json::objectValue);
        // The scheme's own port is not written in an address.
        port["urlPattern"] = debugging_port_ == 80 ? "http://*"
                             : debugging_port_ == 443
                                 ? "https://*"
                                 : "*:" + std::to_string(debugging_port_) + "/*";
        documents["patterns"].append(port);
    }
    // Chromium's own downloads (into $HOME/Downloads, with its download bubble over the page)
    // are denied for every window.
    if (!client_->CallAndWait("Target.setAutoAttach", attach, "", kStartTimeout) ||
        !client_->CallAndWait("Fetch.enable", documents, "", kStartTimeout) ||
        !client_->CallAndWait("Browser.setDownloadBehavior", DownloadsDenied(), "",
                              kStartTimeout)) {
        client_->Close();
        io_->Stop();
        return false;
    }
    return true;
}

void BrowserProcess::RemoveTemporaryProfile() {
    if (temporary_profile_.empty()) return;
    // Chromium's helpers (crash handler, utility processes) may still write a last file just
    // after the browser has ended: a few tries, briefly apart.
    for (int attempt = 0; attempt < 10; ++attempt) {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(temporary_profile_, ignored);
        if (!boost::filesystem::exists(temporary_profile_, ignored)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void BrowserProcess::Shutdown() {
    std::unique_ptr<BrowserProcess> process(Get());
    if (!process) return;
    if (!process->IsGone()) process->Send("Browser.close", Json::Value(Json::objectValue));
    if (!process->chromium_.WaitFor(kCloseTimeout)) {
        process->chromium_.Kill();
        process->chromium_.WaitFor(kCloseTimeout);
    }
    process->client_->Close();
    process->io_->Stop();
    process->streams_.reset();
    running.store(nullptr, std::memory_order_release);
    process->RemoveTemporaryProfile();
}

void BrowserProcess::Send(const std::string& method, const Json::Value& params,
                          const std::string& session_id, DevToolsClient::Reply reply) {
    client_->Call(method, params, session_id, std::move(reply));
}

bool BrowserProcess::PostUi(std::function<void()> task) {
    return pal_post_task(ui_thread_, std::move(task));
}

bool BrowserProcess::PostIo(std::function<void()> task) { return io_->Post(std::move(task)); }

std::string BrowserProcess::DevToolsHost() const {
    if (debugging_port_ <= 0) return std::string();
    return cef_port::DevToolsHost(chromium_.pid(), profile_, debugging_port_);
}

bool BrowserProcess::IsGone() const { return books_.IsGone(); }

bool BrowserProcess::OpenTarget(CefRefPtr<BrowserImpl> browser, const std::string& url) {
    assert(GetCurrentThreadId() == ui_thread_ && "UI thread only");
    const Books::Opening opening = books_.OpenBrowser(browser, url);
    if (opening.gone) return false;
    if (opening.start_window) {
        Bound(opening.binding, browser, opening.target_id, opening.session_id, false, url);
        return true;
    }
    if (!StartAppWindow(browser, url)) CreateTarget(browser, url);
    return true;
}

void BrowserProcess::CreateTarget(CefRefPtr<BrowserImpl> browser, const std::string& url) {
    books_.CreationStarted();
    Json::Value params(Json::objectValue);
    // Chromium starts loading a target's first address before its session can be readied (a
    // waiting target only holds back its scripts): the page opens blank and is navigated once
    // the handler sees every request.
    params["url"] = kNewTargetUrl;
    params["newWindow"] = true;
    // The reply holds this process by its raw pointer: replies never outlive it (see Send).
    Send("Target.createTarget", params, "",
         [this, browser, url](const Json::Value& result, const Json::Value* error) {
             const Json::Value& id = error ? Json::Value::null : result["targetId"];
             const std::string target_id = id.isString() ? id.asString() : std::string();
             const Books::Answer answer = books_.CreationAnswered(browser, target_id, url);
             for (const auto& stray : answer.strays)
                 OnStray(stray.first, stray.second, false, false);
             if (target_id.empty()) {
                 PostUi([browser] { browser->OnTargetGone(); });
             } else if (answer.attached) {
                 Bound(answer.binding, browser, target_id, answer.session_id, answer.waiting, url);
             }
         });
}

void BrowserProcess::Forget(BrowserImpl* browser) { books_.Forget(browser); }

}  // namespace cef_port
