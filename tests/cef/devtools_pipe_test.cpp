// The DevTools session over its pipe, against a fake Chromium on the other end of a socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "port/cef/src/devtools_client.h"

namespace {

using cef_port::DevToolsClient;

struct Event {
    std::string method;
    Json::Value params;
    std::string session;
};

class FakePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        peer_.reset(pair[1]);
        client_.reset(new DevToolsClient(
            pal::unique_fd(pair[0]),
            [this](const std::string& method, const Json::Value& params,
                   const std::string& session) {
                std::lock_guard<std::mutex> lock(mutex_);
                events_.push_back({method, params, session});
                changed_.notify_all();
            },
            [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                ++closed_;
                changed_.notify_all();
            }));
        client_->Start();
    }
    void TearDown() override { client_->Close(); }

    // Writes raw bytes as Chromium would.
    void PeerWrite(const std::string& bytes) {
        ASSERT_EQ(write(peer_.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads one NUL-terminated message the client sent.
    Json::Value PeerRead() {
        std::string text;
        char c;
        while (read(peer_.get(), &c, 1) == 1 && c != '\0') text += c;
        Json::Value value;
        EXPECT_TRUE(cef_port::ParseJson(text, &value)) << text;
        return value;
    }
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), done);
    }

    pal::unique_fd peer_;
    std::unique_ptr<DevToolsClient> client_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    int closed_ = 0;
};

TEST_F(FakePeerTest, CallsCarryIdMethodParamsAndSession) {
    Json::Value params(Json::objectValue);
    params["url"] = "http://app.test/";
    const int page = client_->Call("Page.navigate", params, "S1");
    const int browser = client_->Call("Browser.close", Json::Value());
    const Json::Value first = PeerRead();
    EXPECT_EQ(first["id"].asInt(), page);
    EXPECT_EQ(first["method"].asString(), "Page.navigate");
    EXPECT_EQ(first["params"]["url"].asString(), "http://app.test/");
    EXPECT_EQ(first["sessionId"].asString(), "S1");
    const Json::Value second = PeerRead();
    EXPECT_EQ(second["id"].asInt(), browser);
    EXPECT_NE(browser, page);
    EXPECT_FALSE(second.isMember("sessionId"));
    EXPECT_TRUE(second["params"].isObject());
}

TEST_F(FakePeerTest, RepliesReachTheirOwnCallsInAnyOrder) {
    std::atomic<int> a{0}, b{0};
    std::string error_text;
    const int first =
        client_->Call("A", Json::Value(), "", [&](const Json::Value& r, const Json::Value* e) {
            std::lock_guard<std::mutex> lock(mutex_);
            a = e ? -1 : r["v"].asInt();
            changed_.notify_all();
        });
    const int second =
        client_->Call("B", Json::Value(), "", [&](const Json::Value&, const Json::Value* e) {
            std::lock_guard<std::mutex> lock(mutex_);
            error_text = e ? (*e)["message"].asString() : "";
            b = 1;
            changed_.notify_all();
        });
    PeerWrite("{\"id\":" + std::to_string(second) +
              ",\"error\":{\"code\":-32000,\"message\":\"No target\"}}" + std::string(1, '\0') +
              "{\"id\":" + std::to_string(first) + ",\"result\":{\"v\":7}}" + std::string(1, '\0'));
    ASSERT_TRUE(WaitFor([&] { return b == 1; }));
    EXPECT_EQ(error_text, "No target");
    ASSERT_TRUE(WaitFor([&] { return a != 0; }));
    EXPECT_EQ(a, 7);
}

TEST_F(FakePeerTest, ACallWithTextGetsItsReply) {
    std::atomic<bool> replied{false};
    std::string error_text;
    ASSERT_TRUE(client_->CallWithText("Fetch.continueRequest", "{\"requestId\":\"r\"}", "S",
                                      [&](const Json::Value&, const Json::Value* e) {
                                          std::lock_guard<std::mutex> lock(mutex_);
                                          error_text = e ? (*e)["message"].asString() : "";
                                          replied = true;
                                          changed_.notify_all();
                                      }));
    const Json::Value sent = PeerRead();
    EXPECT_EQ(sent["method"].asString(), "Fetch.continueRequest");
    EXPECT_EQ(sent["params"]["requestId"].asString(), "r");
    EXPECT_EQ(sent["sessionId"].asString(), "S");
    PeerWrite("{\"id\":" + std::to_string(sent["id"].asInt()) +
              ",\"error\":{\"code\":-32602,\"message\":\"Invalid InterceptionId.\"}}" +
              std::string(1, '\0'));
    ASSERT_TRUE(WaitFor([&] { return replied.load(); }));
    EXPECT_EQ(error_text, "Invalid InterceptionId.");
}

// How Chromium's bytes may arrive: several messages in one read, one message in pieces.
struct Chunking {
    const char* name;
    std::vector<std::string> writes;
};

class EventChunkingTest : public FakePeerTest, public ::testing::WithParamInterface<Chunking> {};

TEST_P(EventChunkingTest, EventsArriveWholeAndInOrder) {
    for (const auto& w : GetParam().writes) PeerWrite(w);
    ASSERT_TRUE(WaitFor([&] { return events_.size() == 2; }));
    EXPECT_EQ(events_[0].method, "Page.frameStoppedLoading");
    EXPECT_EQ(events_[0].params["frameId"].asString(), "F");
    EXPECT_EQ(events_[0].session, "S");
    EXPECT_EQ(events_[1].method, "Target.detachedFromTarget");
    EXPECT_EQ(events_[1].session, "");
}

const std::string kStopped =
    "{\"method\":\"Page.frameStoppedLoading\",\"params\":{\"frameId\":\"F\"},\"sessionId\":\"S\"}";
const std::string kDetached = "{\"method\":\"Target.detachedFromTarget\",\"params\":{}}";
const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Pipe, EventChunkingTest,
    ::testing::Values(
        Chunking{"OneWrite", {kStopped + kNul + kDetached + kNul}},
        Chunking{"Split", {kStopped.substr(0, 10), kStopped.substr(10) + kNul, kDetached + kNul}},
        Chunking{"NulAlone", {kStopped, kNul, kDetached, kNul}},
        // Garbage and non-objects are dropped; what follows still arrives.
        Chunking{"AfterGarbage",
                 {"{broken" + kNul + "[1,2]" + kNul + "42" + kNul + "{\"id\":\"x\"}" + kNul +
                  kStopped + kNul + kDetached + kNul}}),
    [](const ::testing::TestParamInfo<Chunking>& info) { return std::string(info.param.name); });

TEST_F(FakePeerTest, PeerGoneFailsWaitingAndLaterCalls) {
    std::atomic<int> failed{0};
    auto count_closed = [&](const Json::Value&, const Json::Value* e) {
        if (e && (*e)["message"].asString() == "closed") ++failed;
    };
    client_->Call("Waiting", Json::Value(), "", count_closed);
    PeerRead();
    peer_.reset();
    ASSERT_TRUE(WaitFor([&] { return closed_ == 1; }));
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(client_->IsClosed());
    EXPECT_EQ(client_->Call("Later", Json::Value(), "", count_closed), 0);
    EXPECT_EQ(failed, 2);
    EXPECT_FALSE(client_->CallWithText("Later", "{}", "", count_closed));
    EXPECT_EQ(failed, 3);
    EXPECT_FALSE(client_->CallAndWait("Later", Json::Value(), "", std::chrono::seconds(1)));
    client_->Close();
    EXPECT_EQ(closed_, 1);
}

TEST_F(FakePeerTest, CallAndWaitGivesUpAfterItsTimeout) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client_->CallAndWait("Never", Json::Value(), "", std::chrono::milliseconds(100)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(FakePeerTest, CallAndWaitHandsBackTheResult) {
    std::thread peer([&] {
        const Json::Value call = PeerRead();
        PeerWrite("{\"id\":" + call["id"].asString() + ",\"result\":{\"targetId\":\"T\"}}" + kNul);
    });
    Json::Value result;
    EXPECT_TRUE(client_->CallAndWait("Target.createTarget", Json::Value(), "",
                                     std::chrono::seconds(5), &result));
    EXPECT_EQ(result["targetId"].asString(), "T");
    peer.join();
}

}  // namespace
