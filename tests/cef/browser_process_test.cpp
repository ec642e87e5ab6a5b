// The browser process's books against a scripted Chromium on the other end of its pipe: the
// orders in which Chromium reports targets, answers their creation, and goes away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "include/cef_app.h"
#include "port/cef/src/browser_process.h"
#include "port/cef/src/devtools_client.h"
#include "tests/cef/test_client.h"

namespace {

using cef_port::BrowserProcess;

const char kOne[] = "http://app.test/one.html";
const char kTwo[] = "http://app.test/two.html";
// The window Chromium opens at start, as it attaches it.
const char kStartTarget[] = "T0";
const char kStartSession[] = "S0";
// Chromium's debugging server, as the browser process was started with it.
const int kDebuggingPort = 8088;

// Chromium's end of the pipe. Every call is answered at once with an empty result, except
// Target.createTarget, which waits for the test to answer it. The browser-wide auto-attach
// is answered only after the window Chromium opened at start has been attached, as Chromium
// does.
class FakeChromium {
public:
    explicit FakeChromium(pal::unique_fd end) : end_(std::move(end)) {
        reader_ = std::thread([this] { ReadLoop(); });
    }
    ~FakeChromium() {
        Hangup();
        reader_.join();
    }

    // The first call of method on session (empty: the browser's own) not yet taken, waited for.
    Json::Value TakeCall(const std::string& method, const std::string& session) {
        std::unique_lock<std::mutex> lock(mutex_);
        Json::Value found;
        const bool arrived = changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto& call : calls_) {
                if (call.taken || call.message["method"].asString() != method ||
                    call.message["sessionId"].asString() != session)
                    continue;
                call.taken = true;
                found = call.message;
                return true;
            }
            return false;
        });
        EXPECT_TRUE(arrived) << method << " on '" << session << "' never came";
        return found;
    }
    // The call that answers the paused request request_id on session, waited for.
    Json::Value TakeAnswer(const std::string& request_id, const std::string& session) {
        std::unique_lock<std::mutex> lock(mutex_);
        Json::Value found;
        const bool arrived = changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto& call : calls_) {
                if (call.taken || call.message["params"]["requestId"].asString() != request_id ||
                    call.message["sessionId"].asString() != session)
                    continue;
                call.taken = true;
                found = call.message;
                return true;
            }
            return false;
        });
        EXPECT_TRUE(arrived) << "request " << request_id << " was never answered";
        return found;
    }
    // The methods called on session so far, in the order they came.
    std::vector<std::string> MethodsOn(const std::string& session) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> methods;
        for (const auto& call : calls_)
            if (call.message["sessionId"].asString() == session)
                methods.push_back(call.message["method"].asString());
        return methods;
    }

    void Answer(const Json::Value& call, const Json::Value& result) {
        Json::Value reply(Json::objectValue);
        reply["id"] = call["id"];
        reply["result"] = result;
        Write(reply);
    }
    void Event(const std::string& session, const std::string& method, const Json::Value& params) {
        Json::Value event(Json::objectValue);
        event["method"] = method;
        event["params"] = params;
        if (!session.empty()) event["sessionId"] = session;
        Write(event);
    }
    void Attach(const std::string& target, const std::string& session, bool waiting) {
        AttachOn("", target, session, "page", "about:blank", waiting);
    }
    // A target of type reported on parent (the browser's own session: empty).
    void AttachOn(const std::string& parent, const std::string& target, const std::string& session,
                  const std::string& type, const std::string& url, bool waiting) {
        Json::Value params(Json::objectValue);
        params["sessionId"] = session;
        params["targetInfo"]["targetId"] = target;
        params["targetInfo"]["type"] = type;
        params["targetInfo"]["url"] = url;
        params["waitingForDebugger"] = waiting;
        Event(parent, "Target.attachedToTarget", params);
    }
    void Detach(const std::string& target, const std::string& session) {
        Json::Value params(Json::objectValue);
        params["sessionId"] = session;
        params["targetId"] = target;
        Event("", "Target.detachedFromTarget", params);
    }
    // Calls of method are answered by the test from now on.
    void Hold(const std::string& method) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(method);
    }
    // Chromium ends: the pipe closes under whatever is waiting.
    void Hangup() { ::shutdown(end_.get(), SHUT_RDWR); }

private:
    struct Call {
        Json::Value message;
        bool taken = false;
    };

    void Write(const Json::Value& message) {
        const std::string text = cef_port::WriteJson(message) + std::string(1, '\0');
        std::lock_guard<std::mutex> lock(write_mutex_);
        ::send(end_.get(), text.data(), text.size(), MSG_NOSIGNAL);
    }
    void ReadLoop() {
        std::string text;
        char c;
        while (::read(end_.get(), &c, 1) == 1) {
            if (c != '\0') {
                text += c;
                continue;
            }
            Json::Value message;
            if (cef_port::ParseJson(text, &message)) OnCall(message);
            text.clear();
        }
    }
    void OnCall(const Json::Value& message) {
        const std::string method = message["method"].asString();
        const bool own = !message.isMember("sessionId");
        if (own && method == "Target.setAutoAttach") Attach(kStartTarget, kStartSession, false);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({message, false});
            changed_.notify_all();
        }
        bool held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held = held_.count(method) != 0;
        }
        if (method != "Target.createTarget" && !held)
            Answer(message, Json::Value(Json::objectValue));
    }

    pal::unique_fd end_;
    std::mutex write_mutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::set<std::string> held_;
    std::thread reader_;
};

class BrowserProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        chromium_.reset(new FakeChromium(pal::unique_fd(pair[1])));
        ASSERT_TRUE(BrowserProcess::StartOnPipe(pal::unique_fd(pair[0]), kDebuggingPort));
        for (auto* client : {&first_, &second_}) *client = new TestClient();
    }
    void TearDown() override {
        CefShutdown();
        // Every browser closes once the pipe has gone; then nothing but the test holds the
        // clients.
        for (TestClient* client : {first_.get(), second_.get()}) {
            EXPECT_TRUE(PumpUntil([&] { return client->closed.size() == client->created.size(); }));
            client->created.clear();
            client->load_frames.clear();
            EXPECT_TRUE(PumpUntil([&] { return client->HasOneRef(); }));
        }
        chromium_.reset();
    }

    static bool Open(CefRefPtr<TestClient> client, const std::string& url) {
        return CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), url,
                                             CefBrowserSettings(), nullptr);
    }
    // Returns once the browser process has read everything Chromium wrote before: the answer
    // to a call comes after it on the pipe.
    static void Settle() {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        BrowserProcess::Get()->Send("Browser.getVersion", Json::Value(Json::objectValue), "",
                                    [&](const Json::Value&, const Json::Value*) {
                                        std::lock_guard<std::mutex> lock(mutex);
                                        answered = true;
                                        done.notify_all();
                                    });
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return answered; }));
    }
    // Chromium commits and finishes loading url in the main frame of target.
    void Load(const std::string& target, const std::string& session, const std::string& url) {
        Json::Value navigated(Json::objectValue);
        navigated["frame"]["id"] = target;
        navigated["frame"]["url"] = url;
        chromium_->Event(session, "Page.frameNavigated", navigated);
        Json::Value stopped(Json::objectValue);
        stopped["frameId"] = target;
        chromium_->Event(session, "Page.frameStoppedLoading", stopped);
    }

    std::unique_ptr<FakeChromium> chromium_;
    CefRefPtr<TestClient> first_;
    CefRefPtr<TestClient> second_;
};

size_t IndexOf(const std::vector<std::string>& methods, const std::string& method) {
    return std::find(methods.begin(), methods.end(), method) - methods.begin();
}
long Count(const std::vector<std::string>& methods, const std::string& method) {
    return std::count(methods.begin(), methods.end(), method);
}

// Chromium attaches a target it creates before it answers the call that created it, or after.
enum class Order { kAttachFirst, kAnswerFirst };
const char* Name(Order order) {
    return order == Order::kAttachFirst ? "AttachFirst" : "AnswerFirst";
}
void PrintTo(Order order, std::ostream* out) { *out << Name(order); }

class NewTargetTest : public BrowserProcessTest, public ::testing::WithParamInterface<Order> {};

TEST_P(NewTargetTest, LaterBrowserGetsTheTargetMadeForItWhicheverComesFirst) {
    // The first browser takes the window Chromium opened at start; the second needs a new one.
    ASSERT_TRUE(Open(first_, kOne));
    EXPECT_EQ(chromium_->TakeCall("Page.navigate", kStartSession)["params"]["url"].asString(),
              kOne);
    ASSERT_TRUE(Open(second_, kTwo));
    const Json::Value create = chromium_->TakeCall("Target.createTarget", "");
    Json::Value created(Json::objectValue);
    created["targetId"] = "T1";
    if (GetParam() == Order::kAttachFirst) {
        chromium_->Attach("T1", "S1", true);
        chromium_->Answer(create, created);
    } else {
        chromium_->Answer(create, created);
        chromium_->Attach("T1", "S1", true);
    }

    EXPECT_EQ(chromium_->TakeCall("Page.navigate", "S1")["params"]["url"].asString(), kTwo);
    // The new page was held until its requests were intercepted and its script installed,
    // then let go once.
    const std::vector<std::string> methods = chromium_->MethodsOn("S1");
    const size_t run = IndexOf(methods, "Runtime.runIfWaitingForDebugger");
    ASSERT_LT(run, methods.size());
    EXPECT_GT(run, IndexOf(methods, "Fetch.enable"));
    EXPECT_GT(run, IndexOf(methods, "Runtime.addBinding"));
    EXPECT_GT(run, IndexOf(methods, "Page.addScriptToEvaluateOnNewDocument"));
    EXPECT_EQ(Count(methods, "Runtime.runIfWaitingForDebugger"), 1);

    // The new session's events are the second browser's.
    Load("T1", "S1", kTwo);
    ASSERT_TRUE(PumpUntil([&] { return second_->MainLoadsOf(kTwo) == 1; }));
    EXPECT_EQ(second_->created.size(), 1u);
    EXPECT_EQ(second_->created[0]->GetMainFrame()->GetURL().ToString(), kTwo);
    EXPECT_EQ(first_->MainLoadsOf(kTwo), 0);
}

INSTANTIATE_TEST_SUITE_P(BrowserProcess, NewTargetTest,
                         ::testing::Values(Order::kAttachFirst, Order::kAnswerFirst),
                         [](const ::testing::TestParamInfo<Order>& info) {
                             return Name(info.param);
                         });

TEST_F(BrowserProcessTest, StartWindowThatWentAwayIsNotTakenByTheFirstBrowser) {
    chromium_->Detach(kStartTarget, kStartSession);
    Settle();
    ASSERT_TRUE(Open(first_, kOne));
    const Json::Value create = chromium_->TakeCall("Target.createTarget", "");
    Json::Value created(Json::objectValue);
    created["targetId"] = "T1";
    chromium_->Answer(create, created);
    chromium_->Attach("T1", "S1", true);
    EXPECT_EQ(chromium_->TakeCall("Page.navigate", "S1")["params"]["url"].asString(), kOne);
    Load("T1", "S1", kOne);
    ASSERT_TRUE(PumpUntil([&] { return first_->MainLoadsOf(kOne) == 1; }));
    EXPECT_TRUE(chromium_->MethodsOn(kStartSession).empty());
}

TEST_F(BrowserProcessTest, BrowserWhoseTargetWentAwayClosesTheCefWay) {
    ASSERT_TRUE(Open(first_, kOne));
    chromium_->TakeCall("Page.navigate", kStartSession);
    ASSERT_TRUE(PumpUntil([&] { return first_->created.size() == 1; }));
    chromium_->Detach(kStartTarget, kStartSession);
    ASSERT_TRUE(PumpUntil([&] { return first_->closed.size() == 1; }));
    // The target is gone already: nobody asks Chromium to close it again.
    Settle();
    EXPECT_EQ(Count(chromium_->MethodsOn(""), "Target.closeTarget"), 0);
}

// Where a creation stands when Chromium ends: unanswered, or its target attached already.
enum class Creation { kUnanswered, kAttachedOnly };
const char* Name(Creation creation) {
    return creation == Creation::kUnanswered ? "Unanswered" : "AttachedOnly";
}
void PrintTo(Creation creation, std::ostream* out) { *out << Name(creation); }

class HangupTest : public BrowserProcessTest, public ::testing::WithParamInterface<Creation> {};

TEST_P(HangupTest, PipeClosingWhileATargetIsBeingCreatedClosesEveryBrowser) {
    ASSERT_TRUE(Open(first_, kOne));
    chromium_->TakeCall("Page.navigate", kStartSession);
    ASSERT_TRUE(PumpUntil([&] { return first_->created.size() == 1; }));
    ASSERT_TRUE(Open(second_, kTwo));
    chromium_->TakeCall("Target.createTarget", "");
    if (GetParam() == Creation::kAttachedOnly) {
        chromium_->Attach("T1", "S1", true);
        Settle();
    }
    chromium_->Hangup();

    // The shown browser closes the CEF way; the one never shown goes without a word, and
    // with it every reference to its client.
    ASSERT_TRUE(PumpUntil([&] { return first_->closed.size() == 1 && second_->HasOneRef(); }));
    EXPECT_TRUE(second_->created.empty());
    EXPECT_TRUE(second_->closed.empty());
    EXPECT_TRUE(chromium_->MethodsOn("S1").empty());
    CefRefPtr<TestClient> third = new TestClient();
    EXPECT_FALSE(Open(third, kTwo));
}

INSTANTIATE_TEST_SUITE_P(BrowserProcess, HangupTest,
                         ::testing::Values(Creation::kUnanswered, Creation::kAttachedOnly),
                         [](const ::testing::TestParamInfo<Creation>& info) {
                             return Name(info.param);
                         });

// What happens to Chromium while the first browser takes the window it opened at start: it
// ends, or that window goes away.
enum class Loss { kChromiumEnds, kStartWindowGoes };
const char* Name(Loss loss) { return loss == Loss::kChromiumEnds ? "ChromiumEnds" : "WindowGoes"; }
void PrintTo(Loss loss, std::ostream* out) { *out << Name(loss); }

// Runs `between` once, on the UI thread, right after the Nth time that thread lets go of the
// books lock once armed: the reader thread's work then falls between two of its holds.
struct BetweenHolds {
    static void Arm(int n, std::function<void()> work) {
        ui = GetCurrentThreadId();
        between = std::move(work);
        releases_left = n;
        cef_port::books_mutex.WatchReleases(&OnRelease);
    }
    // Disarms; runs the work now if no Nth release came.
    static void Finish() {
        cef_port::books_mutex.WatchReleases(nullptr);
        if (releases_left.exchange(0) > 0) between();
        between = nullptr;
    }
    static void OnRelease() {
        if (GetCurrentThreadId() != ui || releases_left <= 0) return;
        if (--releases_left == 0) between();
    }
    static std::atomic<DWORD> ui;
    static std::atomic<int> releases_left;
    static std::function<void()> between;
};
std::atomic<DWORD> BetweenHolds::ui{0};
std::atomic<int> BetweenHolds::releases_left{0};
std::function<void()> BetweenHolds::between;

class StartWindowLossTest : public BrowserProcessTest,
                            public ::testing::WithParamInterface<std::tuple<Loss, int>> {};

TEST_P(StartWindowLossTest, FirstBrowserNeverWaitsOnAWindowThatIsGone) {
    const Loss loss = std::get<0>(GetParam());
    BetweenHolds::Arm(std::get<1>(GetParam()), [&] {
        if (loss == Loss::kChromiumEnds) {
            chromium_->Hangup();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!BrowserProcess::Get()->IsGone() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        } else {
            chromium_->Detach(kStartTarget, kStartSession);
            Settle();
        }
    });
    Open(first_, kOne);
    BetweenHolds::Finish();

    if (loss == Loss::kChromiumEnds) {
        // Shown or not, the browser goes (one never shown lets its client go: see TearDown).
        EXPECT_TRUE(PumpUntil([&] { return first_->closed.size() == first_->created.size(); }))
            << "a browser was shown after Chromium ended and was never closed";
        return;
    }
    // Either the window went before the browser took it, and the browser has a target made
    // for it, or the browser took it, and closes with it.
    EXPECT_TRUE(PumpUntil([&] {
        return first_->closed.size() == 1 ||
               Count(chromium_->MethodsOn(""), "Target.createTarget") == 1;
    })) << "the browser waits on the window that went away";
}

INSTANTIATE_TEST_SUITE_P(BrowserProcess, StartWindowLossTest,
                         ::testing::Combine(::testing::Values(Loss::kChromiumEnds,
                                                              Loss::kStartWindowGoes),
                                            ::testing::Range(1, 6)),
                         [](const ::testing::TestParamInfo<std::tuple<Loss, int>>& info) {
                             return std::string(Name(std::get<0>(info.param))) + "AfterHold" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(BrowserProcessTest, ChromiumsOwnDownloadsAreDeniedAndCancelledWhenTheyBeginAnyway) {
    EXPECT_EQ(chromium_->TakeCall("Browser.setDownloadBehavior", "")["params"]["behavior"], "deny");
    ASSERT_TRUE(Open(first_, kOne));
    chromium_->TakeCall("Page.navigate", kStartSession);
    // Another client of the debugging port set Chromium's own behaviour back as it left.
    Json::Value begun(Json::objectValue);
    begun["guid"] = "D1";
    begun["url"] = kOne;
    chromium_->Event(kStartSession, "Page.downloadWillBegin", begun);
    EXPECT_EQ(chromium_->TakeCall("Browser.cancelDownload", "")["params"]["guid"], "D1");
    EXPECT_EQ(chromium_->TakeCall("Browser.setDownloadBehavior", "")["params"]["behavior"], "deny");
}

// ---- Who makes a request --------------------------------------------------------------------

const char kPage[] = "http://app.test/one.html";
const char kApp[] = "http://app.test";
const char kOther[] = "http://127.0.0.1:9000";

// One browser showing kOne in the window Chromium opened at start, and what Chromium then
// reports of its frames and their requests.
class RequestTest : public BrowserProcessTest {
protected:
    void SetUp() override {
        BrowserProcessTest::SetUp();
        ASSERT_TRUE(Open(first_, kOne));
        chromium_->TakeCall("Page.navigate", kStartSession);
        // Its own navigation has been asked of Chromium; nothing below is about it.
        Pause(kStartSession, kStartTarget, kOne, "Document");
    }

    void Navigated(const std::string& session, const std::string& frame, const std::string& url,
                   const std::string& security_origin) {
        Json::Value params(Json::objectValue);
        params["frame"]["id"] = frame;
        params["frame"]["url"] = url;
        params["frame"]["securityOrigin"] = security_origin;
        chromium_->Event(session, "Page.frameNavigated", params);
    }
    void Context(const std::string& session, const std::string& frame, int id,
                 const std::string& origin) {
        Json::Value params(Json::objectValue);
        params["context"]["id"] = id;
        params["context"]["origin"] = origin;
        params["context"]["auxData"]["frameId"] = frame;
        params["context"]["auxData"]["isDefault"] = true;
        chromium_->Event(session, "Runtime.executionContextCreated", params);
    }
    void WithinDocument(const std::string& session, const std::string& frame,
                        const std::string& url) {
        Json::Value params(Json::objectValue);
        params["frameId"] = frame;
        params["url"] = url;
        chromium_->Event(session, "Page.navigatedWithinDocument", params);
    }
    // A document run by the renderer behind session asks frame to navigate to url.
    void Asks(const std::string& session, const std::string& frame, const std::string& url) {
        Json::Value params(Json::objectValue);
        params["frameId"] = frame;
        params["url"] = url;
        params["reason"] = "scriptInitiated";
        params["disposition"] = "currentTab";
        chromium_->Event(session, "Page.frameRequestedNavigation", params);
    }
    // Chromium pauses a request of frame on session and waits for its answer, returned.
    Json::Value Pause(const std::string& session, const std::string& frame, const std::string& url,
                      const std::string& type, bool redirect = false) {
        const std::string id = "R" + std::to_string(++requests_);
        Json::Value params(Json::objectValue);
        params["requestId"] = id;
        params["request"]["url"] = url;
        params["request"]["method"] = "GET";
        params["frameId"] = frame;
        params["resourceType"] = type;
        if (redirect) params["redirectedRequestId"] = "R0";
        chromium_->Event(session, "Fetch.requestPaused", params);
        return chromium_->TakeAnswer(id, session);
    }

    int requests_ = 0;
};

TEST_F(RequestTest, TheClientLearnsTheOriginChromiumCommittedNotTheAddress) {
    const std::string api = std::string(kApp) + "/api";
    ASSERT_TRUE(PumpUntil([&] { return first_->created.size() == 1; }));
    const struct {
        const char* name;
        std::function<void()> before;
        const char* session;
        const char* frame;
        const char* type;
        bool redirect;
        std::string initiator;
    } cases[] = {
        {"markup of the page before its script context",
         [&] { Navigated(kStartSession, kStartTarget, kPage, kApp); }, kStartSession, kStartTarget,
         "Image", false, kApp},
        {"a script of the page", [&] { Context(kStartSession, kStartTarget, 1, kApp); },
         kStartSession, kStartTarget, "XHR", false, kApp},
        {"the same page after taking another origin's address",
         [&] {
             Context(kStartSession, kStartTarget, 1, kOther);
             WithinDocument(kStartSession, kStartTarget, kPage);
         },
         kStartSession, kStartTarget, "XHR", false, kOther},
        {"a new document, whose context has not come yet",
         [&] {
             Context(kStartSession, kStartTarget, 1, kApp);
             Navigated(kStartSession, kStartTarget, "about:blank", "://");
         },
         kStartSession, kStartTarget, "XHR", false, ""},
        {"an opaque document (data:, sandboxed)", [&] { Context(kStartSession, "F1", 2, "://"); },
         kStartSession, "F1", "XHR", false, "null"},
        {"a frame nothing is known of", [] {}, kStartSession, "F2", "XHR", false, ""},
        {"no frame at all", [] {}, kStartSession, "", "XHR", false, ""},
        {"through a redirect", [&] { Context(kStartSession, kStartTarget, 1, kApp); },
         kStartSession, kStartTarget, "Image", true, kApp},
        // A navigation goes by who asked for it, told by the renderer it came from.
        {"the page navigating itself",
         [&] {
             Context(kStartSession, kStartTarget, 1, kApp);
             Asks(kStartSession, kStartTarget, api + "#x");
         },
         kStartSession, kStartTarget, "Document", false, kApp},
        {"a third-party frame navigating the page",
         [&] {
             Context(kStartSession, kStartTarget, 1, kApp);
             chromium_->AttachOn(kStartSession, "F3", "S3", "iframe", "", false);
             Context("S3", "F3", 1, kOther);
             WithinDocument("S3", "F3", kPage);
             Asks("S3", kStartTarget, api);
         },
         kStartSession, kStartTarget, "Document", false, kOther},
        {"the page reloading itself",
         [&] {
             Context(kStartSession, kStartTarget, 1, kApp);
             WithinDocument(kStartSession, kStartTarget, api);
             Settle();
             first_->created.at(0)->Reload();
         },
         kStartSession, kStartTarget, "Document", false, kApp},
        {"a navigation nobody asked for (history)",
         [&] { Context(kStartSession, kStartTarget, 1, kApp); }, kStartSession, kStartTarget,
         "Document", false, ""},
        {"a navigation asked for another address",
         [&] { Asks(kStartSession, kStartTarget, std::string(kOther) + "/"); }, kStartSession,
         kStartTarget, "Document", false, ""},
        {"the application's shared worker",
         [&] {
             chromium_->AttachOn("", "W1", "SW1", "shared_worker", "http://app.test/w.js", true);
         },
         "SW1", "W1", "XHR", false, "http://app.test/w.js"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const size_t asked = first_->Asks().size();
        EXPECT_EQ(Pause(c.session, c.frame, api, c.type, c.redirect)["method"].asString(),
                  "Fetch.continueRequest");
        const auto asks = first_->Asks();
        ASSERT_EQ(asks.size(), asked + 1);
        EXPECT_EQ(asks.back().url, api);
        EXPECT_EQ(asks.back().initiator, c.initiator);
        EXPECT_EQ(asks.back().redirect, c.redirect);
    }
    // A shared worker was held until its requests stopped here.
    const std::vector<std::string> worker = chromium_->MethodsOn("SW1");
    EXPECT_LT(IndexOf(worker, "Fetch.enable"), IndexOf(worker, "Runtime.runIfWaitingForDebugger"));
}

TEST_F(RequestTest, AnOriginToldJustAfterTheRequestStillDecides) {
    // The renderer reports the document's context on its own way, which may come after the
    // browser has paused the document's first request: a call through that renderer is
    // answered only after what it reported before.
    chromium_->Hold("Runtime.evaluate");
    Navigated(kStartSession, kStartTarget, "about:srcdoc", "://");
    Json::Value params(Json::objectValue);
    params["requestId"] = "R-late";
    params["request"]["url"] = std::string(kApp) + "/api";
    params["request"]["method"] = "GET";
    params["frameId"] = kStartTarget;
    params["resourceType"] = "Image";
    chromium_->Event(kStartSession, "Fetch.requestPaused", params);
    const Json::Value barrier = chromium_->TakeCall("Runtime.evaluate", kStartSession);
    Context(kStartSession, kStartTarget, 1, kApp);
    chromium_->Answer(barrier, Json::Value(Json::objectValue));
    EXPECT_EQ(chromium_->TakeAnswer("R-late", kStartSession)["method"].asString(),
              "Fetch.continueRequest");
    ASSERT_FALSE(first_->Asks().empty());
    EXPECT_EQ(first_->Asks().back().initiator, kApp);
}

// A handler that throws while it answers.
class ThrowingHandler : public CefResourceHandler {
public:
    void GetResponseHeaders(CefRefPtr<CefResponse>, int64_t&, CefString&) override {
        throw std::runtime_error("no headers");
    }
    bool ReadResponse(void*, int, int& read) override {
        read = 0;
        return false;
    }
    IMPLEMENT_REFCOUNTING(ThrowingHandler);
};

TEST_F(RequestTest, AFailingHandlerFailsTheRequestInsteadOfLettingChromiumLoadIt) {
    const std::string api = std::string(kApp) + "/api";
    const struct {
        const char* name;
        std::function<CefRefPtr<CefResourceHandler>(CefRefPtr<CefRequest>)> answer;
        const char* method;
    } cases[] = {
        {"no handler: Chromium loads it", [](CefRefPtr<CefRequest>) { return nullptr; },
         "Fetch.continueRequest"},
        {"the handler's lookup throws",
         [](CefRefPtr<CefRequest>) -> CefRefPtr<CefResourceHandler> {
             throw std::runtime_error("lookup");
         },
         "Fetch.failRequest"},
        {"the answer cannot be read",
         [](CefRefPtr<CefRequest>) { return CefRefPtr<CefResourceHandler>(new ThrowingHandler()); },
         "Fetch.failRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first_->AnswerWith(c.answer);
        EXPECT_EQ(Pause(kStartSession, kStartTarget, api, "XHR")["method"].asString(), c.method);
    }
    // The IO thread went on: the next request is answered as usual.
    first_->AnswerWith(nullptr);
    first_->Serve(api, "text/plain", "ok");
    EXPECT_EQ(Pause(kStartSession, kStartTarget, api, "XHR")["method"].asString(),
              "Fetch.fulfillRequest");
}

TEST_F(RequestTest, OnlyTheDeveloperToolsReachTheDebuggingPort) {
    // The developer tools of the first browser, in a target of their own.
    ASSERT_TRUE(PumpUntil([&] { return first_->created.size() == 1; }));
    first_->created[0]->GetHost()->ShowDevTools(CefWindowInfo(), first_.get(), CefBrowserSettings(),
                                                CefPoint());
    const Json::Value create = chromium_->TakeCall("Target.createTarget", "");
    Json::Value created(Json::objectValue);
    created["targetId"] = "T9";
    chromium_->Answer(create, created);
    chromium_->Attach("T9", "S9", true);
    const std::string front_end =
        chromium_->TakeCall("Page.navigate", "S9")["params"]["url"].asString();
    EXPECT_EQ(front_end.find("http://127.0.0.1:" + std::to_string(kDebuggingPort) + "/devtools/"),
              0u);

    const std::string tools = "http://127.0.0.1:" + std::to_string(kDebuggingPort);
    // Requests that reach the browser-wide interception, whichever page interception they
    // passed or escaped: [frame, address, refused].
    const struct {
        const char* name;
        const char* frame;
        std::string url;
        bool refused;
    } cases[] = {
        {"a page reading the target list", kStartTarget, tools + "/json/list", true},
        {"a page closing a target by another name", kStartTarget,
         "http://localhost:" + std::to_string(kDebuggingPort) + "/json/close/T0", true},
        {"a frame nothing is known of", "F7", tools + "/json/new", true},
        {"no frame at all", "", tools + "/json/version", true},
        {"the front end loading", "T9", front_end, false},
        {"the front end's own requests", "T9", tools + "/devtools/bundled/main.js", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t asked = first_->Asks().size();
        const Json::Value answer = Pause("", c.frame, c.url, "XHR");
        EXPECT_EQ(answer["method"].asString(),
                  c.refused ? "Fetch.failRequest" : "Fetch.continueRequest");
        if (c.refused) {
            EXPECT_EQ(answer["params"]["errorReason"].asString(), "BlockedByClient");
        }
        // The browser-wide interception never asks the client.
        EXPECT_EQ(first_->Asks().size(), asked);
    }
    // Asked for at start: every request to the port, of any kind.
    const Json::Value enable = chromium_->TakeCall("Fetch.enable", "");
    bool port = false;
    for (const auto& pattern : enable["params"]["patterns"])
        port = port ||
               (pattern["urlPattern"].asString() == "*:" + std::to_string(kDebuggingPort) + "/*" &&
                !pattern.isMember("resourceType"));
    EXPECT_TRUE(port);
}

}  // namespace
