// Bodies too large for one protocol message: a private HTTP server on 127.0.0.1 from which
// Chromium loads them instead. A paused request is continued to a one-time address of it
// (Fetch.continueRequest with a new url, which the page does not see), and the server copies
// the resource handler's body to Chromium piece by piece, as fast as the socket takes it.
//
// Each address is a random 128-bit path, good for one request; the server answers nothing
// else. It runs on a thread of its own, so a transfer never holds up the IO thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/cef_resource_handler.h"
#include "port/pal/src/unique_fd.h"

namespace cef_port {

// A response whose body is still in its handler.
struct StreamedResponse {
    int status = 200;
    std::string phrase;
    // Sent as they are; names and values must hold no line break.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body's length in bytes (head included), or -1 when only its end tells.
    int64_t length = -1;
    // Body bytes already read from the handler; they go first.
    std::string head;
    CefRefPtr<CefResourceHandler> handler;
};

class BodyStreamServer {
public:
    // An address that is never taken is let go after this long, with its handler.
    static constexpr std::chrono::seconds kUnclaimedLifetime{300};
    // Bodies waiting or under way hold memory until Chromium has them all, and a page can ask
    // for the same large file many times at once: past this many bytes a new body is refused,
    // unless nothing is held (a single body of any size always goes).
    static constexpr int64_t kMostHeldBytes = int64_t{1} << 30;

    BodyStreamServer();
    // Ends every transfer and releases every handler.
    ~BodyStreamServer();
    BodyStreamServer(const BodyStreamServer&) = delete;
    BodyStreamServer& operator=(const BodyStreamServer&) = delete;

    // Any thread. The address from which response can be loaded once, or the empty text when
    // the server cannot run or holds too much already; response is taken only when an address
    // is given.
    std::string Offer(StreamedResponse&& response);

    // For tests: transfers under way and addresses waiting to be claimed.
    size_t ActiveTransfers();
    size_t WaitingOffers();

private:
    struct Offered {
        StreamedResponse response;
        std::chrono::steady_clock::time_point since;
        int64_t held = 0;
    };
    struct Connection;

    bool StartLocked();
    void Run();
    void Wake();
    // Handles what the peer sent; false when the connection is to be closed.
    bool ReadRequest(Connection& connection);
    // Writes what the socket takes; false when the transfer ended or failed.
    bool WriteSome(Connection& connection);

    std::mutex mutex_;
    bool started_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    pal::unique_fd listener_;
    pal::unique_fd wake_;
    int port_ = 0;
    std::map<std::string, Offered> offers_;
    size_t active_ = 0;
    int64_t held_ = 0;  // bytes of the bodies offered and not yet done with
    std::thread thread_;
};

// The head of an HTTP/1.1 response for r, ending with the blank line. The server's own length
// replaces any length or transfer coding the handler named, the connection closes after the
// body, and the body is not to be stored unless the handler set a cache rule of its own.
std::string ResponseHead(const StreamedResponse& r);

}  // namespace cef_port
