#include "port/cef/src/devtools_client.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cef_port {
namespace {

// QUARNEL_DEVTOOLS_TRACE=1 writes every message of the pipe to stderr.
bool Tracing() {
    static const bool on = [] {
        const char* value = std::getenv("QUARNEL_DEVTOOLS_TRACE");
        return value && *value && *value != '0';
    }();
    return on;
}

void Trace(const char* direction, const std::string& text) {
    if (Tracing()) std::fprintf(stderr, "%s %.2000s\n", direction, text.c_str());
}

// The error a call gets when the pipe is gone before its reply.
Json::Value ClosedError() {
    Json::Value error(Json::objectValue);
    error["message"] = "closed";
    return error;
}

}  // namespace

std::string WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool ParseJson(const std::string& text, Json::Value* value) {
    // Every message of the pipe is parsed here: the reader (and the settings object a builder
    // makes) is made once per thread, not once per message.
    thread_local const std::unique_ptr<Json::CharReader> reader(
        Json::CharReaderBuilder().newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    *value = std::move(parsed);
    return true;
}

DevToolsClient::DevToolsClient(pal::unique_fd fd, EventSink on_event,
                               std::function<void()> on_closed)
    : on_event_(std::move(on_event)), on_closed_(std::move(on_closed)) {
    // The pipe is ours and its reader thread ends in Close, which the destructor calls: the
    // callbacks never outlive this client.
    pipe_ = std::make_unique<DevToolsPipe>(
        std::move(fd), [this](std::string text) { OnMessage(text); }, [this] { OnClosed(); });
}

DevToolsClient::~DevToolsClient() { Close(); }

void DevToolsClient::Start() { pipe_->Start(); }

void DevToolsClient::Close() { pipe_->Close(); }

bool DevToolsClient::IsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

int DevToolsClient::Call(const std::string& method, const Json::Value& params,
                         const std::string& session_id, Reply reply) {
    Json::Value message(Json::objectValue);
    int id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            id = 0;
        } else {
            id = next_id_++;
            if (reply) pending_[id] = reply;
        }
    }
    if (id == 0) {
        const Json::Value closed = ClosedError();
        if (reply) reply(Json::Value(), &closed);
        return 0;
    }
    message["id"] = id;
    message["method"] = method;
    message["params"] = params.isNull() ? Json::Value(Json::objectValue) : params;
    if (!session_id.empty()) message["sessionId"] = session_id;
    // A failed send means the reader is about to see the end of the pipe and fail every
    // waiting call, this one included.
    const std::string text = WriteJson(message);
    Trace("->", text);
    pipe_->Send(text);
    return id;
}

bool DevToolsClient::CallWithText(const std::string& method, const std::string& params_json,
                                  const std::string& session_id, Reply reply) {
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!closed_) {
            id = next_id_++;
            if (reply) pending_[id] = std::move(reply);
        }
    }
    if (id == 0) {
        const Json::Value closed = ClosedError();
        if (reply) reply(Json::Value(), &closed);
        return false;
    }
    // Method and session names come from this stand-in and from Chromium: plain ASCII, no quote.
    std::string text;
    text.reserve(params_json.size() + method.size() + session_id.size() + 64);
    text += "{\"id\":";
    text += std::to_string(id);
    text += ",\"method\":\"";
    text += method;
    text += '"';
    if (!session_id.empty()) {
        text += ",\"sessionId\":\"";
        text += session_id;
        text += '"';
    }
    text += ",\"params\":";
    text += params_json;
    text += '}';
    Trace("->", text);
    return pipe_->Send(text);
}

bool DevToolsClient::CallAndWait(const std::string& method, const Json::Value& params,
                                 const std::string& session_id, std::chrono::milliseconds timeout,
                                 Json::Value* result) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        bool replied = false;
        bool ok = false;
        Json::Value result;
    };
    auto waiter = std::make_shared<Waiter>();
    Call(method, params, session_id, [waiter](const Json::Value& r, const Json::Value* error) {
        std::lock_guard<std::mutex> lock(waiter->mutex);
        waiter->replied = true;
        waiter->ok = error == nullptr;
        waiter->result = r;
        waiter->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(waiter->mutex);
    if (!waiter->done.wait_for(lock, timeout, [&] { return waiter->replied; })) return false;
    if (result) *result = waiter->result;
    return waiter->ok;
}

void DevToolsClient::OnMessage(const std::string& text) {
    Trace("<-", text);
    Json::Value message;
    // Chromium only sends well-formed objects; anything else cannot be matched to a call.
    if (!ParseJson(text, &message) || !message.isObject()) return;
    const Json::Value& session = message["sessionId"];
    const std::string session_id = session.isString() ? session.asString() : std::string();
    if (message.isMember("id")) {
        if (!message["id"].isInt()) return;
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pending_.find(message["id"].asInt());
            if (it == pending_.end()) return;
            reply = std::move(it->second);
            pending_.erase(it);
        }
        if (message.isMember("error"))
            reply(Json::Value(), &message["error"]);
        else
            reply(message["result"], nullptr);
        return;
    }
    if (message["method"].isString() && on_event_) {
        const Json::Value& params = message["params"];
        on_event_(message["method"].asString(),
                  params.isObject() ? params : Json::Value(Json::objectValue), session_id);
    }
}

void DevToolsClient::OnClosed() {
    std::map<int, Reply> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        waiting.swap(pending_);
    }
    const Json::Value closed = ClosedError();
    for (auto& entry : waiting) entry.second(Json::Value(), &closed);
    if (on_closed_) on_closed_();
}

}  // namespace cef_port
