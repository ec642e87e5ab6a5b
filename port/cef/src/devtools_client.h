// The DevTools protocol over the pipe: calls matched to their replies by id, and events handed
// on by method name with the session (target) they belong to. Flattened sessions share the one
// pipe; a call or event of a target carries its sessionId, the browser's own carry none.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "port/cef/src/devtools_pipe.h"

namespace cef_port {

class DevToolsClient {
public:
    // error is null on success; on failure result is null and error holds the protocol's error
    // object, or {"message":"closed"} when the pipe went away first.
    using Reply = std::function<void(const Json::Value& result, const Json::Value* error)>;
    using EventSink = std::function<void(const std::string& method, const Json::Value& params,
                                         const std::string& session_id)>;

    // Replies and events run on the pipe's reader thread; on_closed runs there once, after the
    // waiting calls have been failed.
    DevToolsClient(pal::unique_fd fd, EventSink on_event, std::function<void()> on_closed);
    ~DevToolsClient();

    void Start();
    // Sends a call; reply (optional) runs once. Returns the call's id, or 0 when the pipe is
    // already closed, in which case reply has run with the "closed" error.
    int Call(const std::string& method, const Json::Value& params,
             const std::string& session_id = std::string(), Reply reply = nullptr);
    // Sends a call whose parameters are already JSON text (an object): for answers built in one
    // pass, large bodies included. reply (optional) runs once, as for Call. False when the pipe
    // is gone.
    bool CallWithText(const std::string& method, const std::string& params_json,
                      const std::string& session_id, Reply reply = nullptr);
    // Blocks the caller until the reply arrives or timeout passes; false on error or timeout.
    // Never call it on the reader thread.
    bool CallAndWait(const std::string& method, const Json::Value& params,
                     const std::string& session_id, std::chrono::milliseconds timeout,
                     Json::Value* result = nullptr);
    bool IsClosed() const;
    void Close();

private:
    void OnMessage(const std::string& text);
    void OnClosed();

    EventSink on_event_;
    std::function<void()> on_closed_;
    mutable std::mutex mutex_;
    std::map<int, Reply> pending_;
    int next_id_ = 1;
    bool closed_ = false;
    std::unique_ptr<DevToolsPipe> pipe_;
};

// Compact JSON text, as the pipe carries it.
std::string WriteJson(const Json::Value& value);
// False (and value untouched) when text is not one JSON document.
bool ParseJson(const std::string& text, Json::Value* value);

}  // namespace cef_port
