/*
 * Finds where Chromium's DevTools server listens and judges whether a URL names it. DevToolsHost
 * takes the port from DevToolsActivePort when the file gives one. It then matches the process's
 * socket inodes from /proc/<pid>/fd against LISTEN rows of /proc/net/tcp and tcp6.
 * NamesDevToolsServer splits scheme, host and port itself and leaves the loopback test to
 * LocalHost.
 */
#include "port/cef/src/devtools_address.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace cef_port {
namespace {

const char kLoopback4[] = "0100007F";                          // 127.0.0.1
const char kLoopback6[] = "00000000000000000000000001000000";  // ::1
const char kListen[] = "0A";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The inodes of the sockets process pid holds open.
std::set<std::string> SocketsOf(pid_t pid) {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    // When the folder cannot be opened, the set stays empty, no listener is seen, and DevToolsHost
    // answers 127.0.0.1.
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return inodes;
    while (dirent* entry = readdir(dir.get())) {
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string text(target, static_cast<size_t>(n));
        // A socket's link reads "socket:[<inode>]": the digits are kept, and 9 is the
        // eight-character prefix plus the closing bracket.
        if (text.compare(0, 8, "socket:[") == 0 && text.back() == ']')
            inodes.insert(text.substr(8, text.size() - 9));
    }
    return inodes;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An IPv4 address's first byte tells loopback (127/8) and "this host" (0/8).
bool LocalIpv4(const unsigned char* address) { return address[0] == 127 || address[0] == 0; }

bool LocalHost(std::string host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address;
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) != 1)
            return false;
        if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address)) return true;
        return IN6_IS_ADDR_V4MAPPED(&address) && LocalIpv4(address.s6_addr + 12);
    }
    in_addr address;
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return LocalIpv4(reinterpret_cast<const unsigned char*>(&address.s_addr));
    // A trailing dot is dropped, so "localhost." counts as "localhost".
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "localhost" || EndsWith(host, ".localhost");
}

bool Listens(const std::set<std::string>& sockets, const std::string& table,
             const std::string& address, int port) {
    // True only when an inode listening at address and port is one of the process's own sockets,
    // so another program listening there does not count.
    for (const std::string& inode : ListeningInodes(table, address, port))
        if (sockets.count(inode)) return true;
    return false;
}

}  // namespace

int ActivePort(const std::string& text) {
    int port = 0;
    for (char c : text) {
        // Digits are read up to the first non-digit, so "9222\n..." gives 9222. Empty text, or
        // text starting with a non-digit, gives 0, and passing 65535 gives 0 at once.
        if (c < '0' || c > '9') break;
        port = port * 10 + (c - '0');
        if (port > 65535) return 0;
    }
    return port;
}

std::set<std::string> ListeningInodes(const std::string& table, const std::string& address,
                                      int port) {
    char wanted[80];
    // With address "0100007F" and port 9222 the wanted field is "0100007F:2406": the port is
    // written as four upper-case hex digits, as the table writes it.
    std::snprintf(wanted, sizeof wanted, "%s:%04X", address.c_str(), static_cast<unsigned>(port));
    std::set<std::string> inodes;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        if (local == wanted && state == kListen) inodes.insert(inode);
    }
    return inodes;
}

std::string DevToolsHost(pid_t pid, const std::string& profile, int port) {
    const int active = ActivePort(ReadAll(profile + "/DevToolsActivePort"));
    if (active > 0) port = active;
    const std::string suffix = ":" + std::to_string(port);
    if (pid > 0) {
        const std::set<std::string> sockets = SocketsOf(pid);
        if (!Listens(sockets, ReadAll("/proc/net/tcp"), kLoopback4, port) &&
            Listens(sockets, ReadAll("/proc/net/tcp6"), kLoopback6, port))
            return "[::1]" + suffix;
    }
    return "127.0.0.1" + suffix;
}

bool NamesDevToolsServer(const std::string& url, int port) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);

    // The port follows the host's last colon; an IPv6 address in brackets holds colons itself.
    std::string host = authority;
    std::string written;
    const size_t last = authority.rfind(':');
    // A colon splits off the port only when no ']' follows it. "[::1]:9222" gives "[::1]" and
    // "9222", while "[::1]" alone keeps its colons and takes the scheme's default port.
    if (last != std::string::npos && authority.find(']', last) == std::string::npos) {
        host = authority.substr(0, last);
        written = authority.substr(last + 1);
    }
    int number = scheme == "http" ? 80 : 443;
    if (!written.empty()) {
        // More than five characters or any non-digit rejects the URL. Five digits such as 99999
        // pass here and then fail the match with port.
        if (written.size() > 5 || written.find_first_not_of("0123456789") != std::string::npos)
            return false;
        number = std::atoi(written.c_str());
    }
    if (port <= 0 || number != port) return false;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return LocalHost(host);
}

}  // namespace cef_port
