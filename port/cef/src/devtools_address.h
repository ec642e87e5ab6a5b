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

}  // namespace cef_port
