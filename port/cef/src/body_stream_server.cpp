#include "port/cef/src/body_stream_server.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace cef_port {
namespace {

using Clock = std::chrono::steady_clock;

// What one write to Chromium carries at most, and how much of it one turn of the loop may send
// before the other connections get theirs.
constexpr size_t kChunk = 256 * 1024;
constexpr int kChunksPerTurn = 4;
// A connection that sends more than this before it names an address is closed.
constexpr size_t kLargestRequestHead = 64 * 1024;
// After the body, what the peer still sends (a request body nobody reads) is read away until
// it closes, so that our close does not reset the connection under the body's tail.
constexpr auto kLingerTimeout = std::chrono::seconds(5);

// 128 random bits as hex, from the kernel's generator.
bool RandomToken(std::string* token) {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    token->clear();
    for (unsigned char b : bytes) {
        *token += kHex[b >> 4];
        *token += kHex[b & 15];
    }
    return true;
}

const char kNotFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

struct BodyStreamServer::Connection {
    pal::unique_fd fd;
    Clock::time_point since;
    std::string in;
    bool answered = false;  // a response (or the refusal) is on its way
    bool lingering = false;
    std::string out;
    size_t sent = 0;
    CefRefPtr<CefResourceHandler> handler;
    int64_t left = -1;  // body bytes still to read from the handler; -1: until it ends
    bool transfer = false;
    HeldBytes held;
};

std::string ResponseHead(const StreamedResponse& r) {
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.phrase + "\r\n";
    for (const auto& header : r.headers) {
        const char* name = header.first.c_str();
        // A coding of its own would break the framing; a wrong length would cut the body.
        if (strcasecmp(name, "Transfer-Encoding") == 0) continue;
        if (strcasecmp(name, "Content-Length") == 0 &&
            (r.length < 0 || header.second != std::to_string(r.length)))
            continue;
        head += header.first + ": " + header.second + "\r\n";
    }
    return head + "\r\n";
}

BodyStreamServer::BodyStreamServer(Limits limits)
    : limits_(limits), budget_(limits.most_held_bytes) {}

BodyStreamServer::~BodyStreamServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
}

bool BodyStreamServer::StartLocked() {
    if (started_) return true;
    if (failed_) return false;
    failed_ = true;
    pal::unique_fd listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.valid()) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), 64) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    pal::unique_fd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.valid()) return false;
    port_ = ntohs(address.sin_port);
    listener_ = std::move(listener);
    wake_ = std::move(wake);
    thread_ = std::thread([this] { Run(); });
    failed_ = false;
    started_ = true;
    return true;
}

std::string BodyStreamServer::Offer(StreamedResponse&& response) {
    std::string token;
    if (!response.handler || !RandomToken(&token)) return std::string();
    std::lock_guard<std::mutex> lock(mutex_);
    HeldBytes held;
    if (!budget_.Take(std::max(response.length, static_cast<int64_t>(response.head.size())),
                      &held) ||
        stopping_ || !StartLocked())
        return std::string();
    if (!response.request_key.empty()) offered_for_[response.request_key] = token;
    offers_[token] = Offered{std::move(response), Clock::now(), std::move(held)};
    return AddressLocked(token);
}

std::string BodyStreamServer::OfferedFor(const std::string& key, int* status) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = offered_for_.find(key);
    if (it == offered_for_.end()) return std::string();
    *status = offers_.at(it->second).response.status;
    return AddressLocked(it->second);
}

void BodyStreamServer::Withdraw(const std::string& address) {
    // The handler and its body go after the lock is let go: a body may be hundreds of
    // megabytes to give back.
    Offered withdrawn;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = offers_.find(address.substr(address.rfind('/') + 1));
    if (it == offers_.end()) return;
    withdrawn = std::move(it->second);
    EraseOfferLocked(it);
}

std::string BodyStreamServer::AddressLocked(const std::string& token) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + token;
}

std::map<std::string, BodyStreamServer::Offered>::iterator BodyStreamServer::EraseOfferLocked(
    std::map<std::string, Offered>::iterator it) {
    offered_for_.erase(it->second.response.request_key);
    return offers_.erase(it);
}

size_t BodyStreamServer::ActiveTransfers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

size_t BodyStreamServer::WaitingOffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return offers_.size();
}

size_t BodyStreamServer::OpenConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

void BodyStreamServer::Wake() {
    if (!wake_.valid()) return;
    const uint64_t one = 1;
    // A full counter already wakes the loop.
    ssize_t ignored = write(wake_.get(), &one, sizeof one);
    (void)ignored;
}

bool BodyStreamServer::ReadRequest(Connection& c) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0) return false;  // the peer is gone, or done after the body
        if (c.answered) continue;  // a request body, or what follows the body: not read
        c.in.append(buffer, static_cast<size_t>(n));
        const size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (c.in.size() > kLargestRequestHead) return false;
            continue;
        }
        // "GET /<token> HTTP/1.1": only the path is read; the method is the page's own.
        const size_t line_end = c.in.find("\r\n");
        const std::string line = c.in.substr(0, line_end);
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        std::string token;
        if (second != std::string::npos && line[first + 1] == '/')
            token = line.substr(first + 2, second - first - 2);
        c.in.clear();
        c.answered = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = token.empty() ? offers_.end() : offers_.find(token);
            if (it != offers_.end()) {
                StreamedResponse& r = it->second.response;
                c.out = ResponseHead(r) + r.head;
                c.handler = r.handler;
                c.left = r.length < 0 ? -1 : r.length - static_cast<int64_t>(r.head.size());
                if (c.left < -1) c.left = 0;
                c.transfer = true;
                c.held = std::move(it->second.held);
                ++active_;
                EraseOfferLocked(it);
            } else {
                c.out = kNotFound;
            }
        }
    }
}

bool BodyStreamServer::WriteSome(Connection& c) {
    for (int turn = 0; turn < kChunksPerTurn;) {
        if (c.sent < c.out.size()) {
            const ssize_t n =
                send(c.fd.get(), c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            c.sent += static_cast<size_t>(n);
            continue;
        }
        c.sent = 0;
        c.out.clear();
        if (!c.handler) {
            // All sent: the peer closes once it has it all.
            shutdown(c.fd.get(), SHUT_WR);
            c.lingering = true;
            c.since = Clock::now();
            return true;
        }
        size_t want = kChunk;
        if (c.left >= 0 && static_cast<int64_t>(want) > c.left) want = static_cast<size_t>(c.left);
        int got = 0;
        c.out.resize(want);
        // The handler's end ends the body, also short of the length it gave, as it does when
        // the body goes inside the protocol message.
        if (want == 0 || !c.handler->ReadResponse(&c.out[0], static_cast<int>(want), got) ||
            got <= 0) {
            c.out.clear();
            c.handler = nullptr;
            continue;
        }
        if (static_cast<size_t>(got) > want) got = static_cast<int>(want);
        c.out.resize(static_cast<size_t>(got));
        if (c.left >= 0) c.left -= got;
        ++turn;
    }
    return true;
}

bool BodyStreamServer::MakeRoom(std::vector<std::unique_ptr<Connection>>& connections) {
    // First a connection that has named no address, then one that only waits for its peer to
    // close; the oldest of them. A head that arrived since the last look counts.
    for (const bool lingering : {false, true}) {
        for (;;) {
            Connection* oldest = nullptr;
            for (auto& c : connections) {
                if (!c->fd.valid() || c->lingering != lingering || (!lingering && c->answered))
                    continue;
                if (!oldest || c->since < oldest->since) oldest = c.get();
            }
            if (!oldest) break;
            if (!lingering && ReadRequest(*oldest) && oldest->answered) continue;
            oldest->fd.reset();
            return true;
        }
    }
    return false;
}

void BodyStreamServer::Run() {
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<pollfd> polls;
    const auto open = [&connections] {
        return static_cast<size_t>(std::count_if(connections.begin(), connections.end(),
                                                 [](const auto& c) { return c->fd.valid(); }));
    };
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Sleeps no longer than until the next deadline, so short limits hold too.
        Clock::time_point wake = now + std::chrono::seconds(1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            // An address let go gives its handler and its bytes back.
            for (auto it = offers_.begin(); it != offers_.end();) {
                const Clock::time_point end = it->second.since + limits_.unclaimed_lifetime;
                if (end <= now) {
                    it = EraseOfferLocked(it);
                    continue;
                }
                wake = std::min(wake, end);
                ++it;
            }
        }
        for (auto& c : connections) {
            if (!c->fd.valid()) continue;
            Clock::time_point end = Clock::time_point::max();
            if (c->lingering)
                end = c->since + kLingerTimeout;
            else if (!c->answered)
                end = c->since + limits_.request_deadline;
            if (end <= now)
                c->fd.reset();
            else
                wake = std::min(wake, end);
        }

        polls.clear();
        polls.push_back({wake_.get(), POLLIN, 0});
        polls.push_back({listener_.get(), POLLIN, 0});
        for (auto& c : connections) {
            short events = POLLIN;
            if (c->fd.valid() && !c->lingering && (c->sent < c->out.size() || c->answered))
                events |= POLLOUT;
            polls.push_back({c->fd.get(), events, 0});
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        if (poll(polls.data(), polls.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;

        if (polls[0].revents & POLLIN) {
            uint64_t count;
            ssize_t ignored = read(wake_.get(), &count, sizeof count);
            (void)ignored;
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            const short revents = polls[i + 2].revents;
            if (!c.fd.valid()) continue;
            bool keep = true;
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = ReadRequest(c);
            if (keep && (revents & POLLERR)) keep = false;
            if (keep && !c.lingering && c.answered && (revents & POLLOUT)) keep = WriteSome(c);
            if (!keep) c.fd.reset();
        }
        if (polls[1].revents & POLLIN) {
            for (;;) {
                pal::unique_fd fd(
                    accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!fd.valid()) break;
                if (open() >= limits_.most_connections && !MakeRoom(connections)) continue;
                auto c = std::make_unique<Connection>();
                c->fd = std::move(fd);
                c->since = Clock::now();
                // Chromium sends its request as it connects: reading it now lets this
                // connection count as named before any newcomer looks for room.
                if (!ReadRequest(*c)) c->fd.reset();
                connections.push_back(std::move(c));
            }
        }
        // A closed connection lets its handler go here, with the body it holds.
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->fd.valid()) {
                ++it;
                continue;
            }
            (*it)->handler = nullptr;
            (*it)->held.Release();
            if ((*it)->transfer) {
                std::lock_guard<std::mutex> lock(mutex_);
                --active_;
            }
            it = connections.erase(it);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        connections_ = connections.size();
    }
    // Stopping: every transfer ends, every handler goes, every byte held is given back. A body
    // cut short is reset rather than closed, so that Chromium does not take what came for all
    // of it.
    for (auto& c : connections) {
        if (c->fd.valid() && c->transfer && !c->lingering) {
            const linger reset = {1, 0};
            setsockopt(c->fd.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
    }
    connections.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    offered_for_.clear();
    offers_.clear();
    active_ = 0;
    connections_ = 0;
}

}  // namespace cef_port
