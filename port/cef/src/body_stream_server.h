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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/cef_resource_handler.h"
#include "port/cef/src/byte_budget.h"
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
    // The page's request this body answers, when Chromium names it (see OfferedFor).
    std::string request_key;
};

// What one body stream server allows; tests shorten the times.
struct BodyStreamLimits {
    // An address that is never taken is let go after this long, with its handler and the
    // bytes it held.
    std::chrono::milliseconds unclaimed_lifetime = std::chrono::minutes(5);
    // Bodies waiting or under way hold memory until Chromium has them all, and a page can
    // ask for the same large file many times at once: past this many bytes a new body is
    // refused, unless nothing is held (a single body of any size always goes).
    int64_t most_held_bytes = int64_t{1} << 30;
    // Anyone on the machine can connect. Chromium names its address as soon as it has
    // connected; a connection that has named none within this long is closed, and when
    // this many connections are open, those that have named none give way to new ones,
    // the oldest first. A body under way is never cut for a newcomer.
    std::chrono::milliseconds request_deadline = std::chrono::seconds(10);
    size_t most_connections = 64;
};

class BodyStreamServer {
public:
    using Limits = BodyStreamLimits;
    explicit BodyStreamServer(Limits limits = Limits());
    // Ends every transfer and releases every handler.
    ~BodyStreamServer();
    BodyStreamServer(const BodyStreamServer&) = delete;
    BodyStreamServer& operator=(const BodyStreamServer&) = delete;

    const Limits& limits() const { return limits_; }

    // Any thread. The address from which response can be loaded once, or the empty text when
    // the server cannot run or holds too much already; response is taken only when an address
    // is given.
    std::string Offer(StreamedResponse&& response);
    // Any thread. The address of the body offered for the page's request key while it waits
    // unclaimed, with its status; the empty text when there is none.
    std::string OfferedFor(const std::string& key, int* status);
    // Any thread. Lets the body offered at address go, with its handler and its bytes, while it
    // waits unclaimed: Chromium did not send the request on to it, and nobody else will come.
    void Withdraw(const std::string& address);

    // For tests: transfers under way, addresses waiting to be claimed, connections open and
    // the bytes held by bodies waiting or under way.
    size_t ActiveTransfers();
    size_t WaitingOffers();
    size_t OpenConnections();
    int64_t BytesHeld() const { return budget_.held(); }

private:
    struct Offered {
        StreamedResponse response;
        std::chrono::steady_clock::time_point since;
        HeldBytes held;
    };
    struct Connection;

    bool StartLocked();
    std::string AddressLocked(const std::string& token) const;
    // Takes an offer out of the waiting ones, whatever ends its wait.
    std::map<std::string, Offered>::iterator EraseOfferLocked(
        std::map<std::string, Offered>::iterator it);
    void Run();
    void Wake();
    // Handles what the peer sent; false when the connection is to be closed.
    bool ReadRequest(Connection& connection);
    // Writes what the socket takes; false when the transfer ended or failed.
    bool WriteSome(Connection& connection);
    // Makes room for one more connection: closes the oldest that has named no address yet.
    // False when every open connection carries a body.
    bool MakeRoom(std::vector<std::unique_ptr<Connection>>& connections);

    const Limits limits_;
    // Declared before everything that holds a share of it.
    ByteBudget budget_;
    std::mutex mutex_;
    bool started_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    pal::unique_fd listener_;
    pal::unique_fd wake_;
    int port_ = 0;
    std::map<std::string, Offered> offers_;
    // Waiting offers by the page's request key.
    std::map<std::string, std::string> offered_for_;
    size_t active_ = 0;
    size_t connections_ = 0;
    std::thread thread_;
};

// The head of an HTTP/1.1 response for r, ending with the blank line: the status and the
// handler's own headers, as the page gets them when its body goes inside the protocol message.
// The body is framed by the connection's end, since a length or a chunked coding of our own
// would show among the page's headers; a length the handler gave stays when it is the body's.
std::string ResponseHead(const StreamedResponse& r);

}  // namespace cef_port
