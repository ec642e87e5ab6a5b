// Where Chromium's DevTools HTTP server listens. It takes the port it is given on 127.0.0.1,
// and on [::1] when another program holds 127.0.0.1 there; the port it took is written to
// DevToolsActivePort in its profile. Clients of "127.0.0.1:<port>" would then reach the other
// program, so the address is looked up among the sockets Chromium itself listens on.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace cef_port {

// The port on the first line of a DevToolsActivePort file's text; 0 when there is none.
int ActivePort(const std::string& text);

// The inodes of the sockets in LISTEN state on local address (as /proc/net/tcp or tcp6 writes
// it, in hexadecimal) and port, from such a table's text.
std::set<std::string> ListeningInodes(const std::string& table, const std::string& address,
                                      int port);

// "host:port" of the DevTools server of the Chromium with process id pid and profile folder
// profile; port is the one asked for, used while the profile names none. 127.0.0.1 unless pid
// is seen listening on [::1] only.
std::string DevToolsHost(pid_t pid, const std::string& profile, int port);

// Whether url (http or https, as Chromium writes addresses: host in lower case, an IP address
// in its usual form) reaches Chromium's DevTools server at port on this machine: by a loopback
// or unspecified address (0.0.0.0 and :: reach it on Linux), IPv4 written as IPv6 included, or
// by a name Chromium resolves to loopback itself ("localhost", any name below it). A name only
// the system resolves so is not counted: the server refuses a request that names such a host.
// Chromium takes the port it is given (on [::1] when 127.0.0.1 is taken), so the port asked for
// is the one it listens on.
bool NamesDevToolsServer(const std::string& url, int port);

}  // namespace cef_port
