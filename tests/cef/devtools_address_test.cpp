// Reading where Chromium's DevTools server listens: its DevToolsActivePort file and the kernel's
// socket tables.
#include <gtest/gtest.h>

#include "port/cef/src/devtools_address.h"

namespace {

using cef_port::ActivePort;
using cef_port::ListeningInodes;
using cef_port::NamesDevToolsServer;

TEST(DevToolsAddress, ActivePortIsTheFirstLinesNumber) {
    const struct {
        const char* text;
        int port;
    } cases[] = {
        {"8088\n/devtools/browser/6f1c\n", 8088},
        {"41234", 41234},
        {"", 0},
        {"\n8088\n", 0},
        {"port\n", 0},
        {"99999999999\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.port, ActivePort(c.text)) << '"' << c.text << '"';
}

// Lines as the kernel writes them: two listeners on port 8088 (0x1F98), one of them on
// 127.0.0.1, one on 0.0.0.0, and a connection from 127.0.0.1:8088 that does not listen.
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 0100007F:1F98 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
    "4211 1 0000000000000000 100 0 0 10 0\n"
    "   1: 00000000:1F98 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
    "4212 1 0000000000000000 100 0 0 10 0\n"
    "   2: 0100007F:1F98 0100007F:D2C4 01 00000000:00000000 00:00000000 00000000     0        0 "
    "4213 1 0000000000000000 20 4 30 10 -1\n"
    "   3: 0100007F:1F99 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
    "4214 1 0000000000000000 100 0 0 10 0\n";
const char kTcp6[] =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:1F98 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000     0        0 5300 1 0000000000000000 100 0 0 10 0\n";

TEST(DevToolsAddress, ListeningSocketsOfOneAddressAndPort) {
    EXPECT_EQ(std::set<std::string>{"4211"}, ListeningInodes(kTcp, "0100007F", 8088));
    EXPECT_EQ(std::set<std::string>{"4214"}, ListeningInodes(kTcp, "0100007F", 8089));
    EXPECT_EQ(std::set<std::string>{"4212"}, ListeningInodes(kTcp, "00000000", 8088));
    EXPECT_TRUE(ListeningInodes(kTcp, "0100007F", 80).empty());
    EXPECT_EQ(std::set<std::string>{"5300"},
              ListeningInodes(kTcp6, "00000000000000000000000001000000", 8088));
    EXPECT_TRUE(ListeningInodes("", "0100007F", 8088).empty());
    EXPECT_TRUE(ListeningInodes("heading\n garbage line\n", "0100007F", 8088).empty());
}

// Addresses as Chromium writes them (it turns 127.1, 0x7f000001 and 2130706433 into 127.0.0.1
// before anyone sees them), against a server on port 8088.
TEST(DevToolsAddress, AddressesThatReachTheDebuggingServer) {
    const struct {
        const char* url;
        bool reaches;
    } cases[] = {
        {"http://127.0.0.1:8088/json/list", true},
        {"http://127.0.0.1:8089/json/version", false},
        {"https://127.0.0.1:8088/", true},
        {"HTTP://127.0.0.1:8088/", true},
        {"http://127.0.0.1:8088", true},
        {"http://127.0.0.1:8088?x", true},
        {"http://user:pass@127.0.0.1:8088/json", true},
        {"http://127.0.0.2:8088/json", true},
        {"http://0.0.0.0:8088/json", true},
        {"http://localhost:8088/json", true},
        {"http://localhost.:8088/json", true},
        {"http://LOCALHOST:8088/json", true},
        {"http://a.localhost:8088/json", true},
        {"http://[::1]:8088/json", true},
        {"http://[::]:8088/json", true},
        {"http://[::ffff:7f00:1]:8088/json", true},
        {"http://[::ffff:0:0]:8088/json", true},
        {"http://127.0.0.1:8090/json", false},
        {"http://127.0.0.1/json", false},
        {"http://127.0.0.1:80880/json", false},
        {"http://[::1]/json", false},
        {"http://[::2]:8088/json", false},
        {"http://[::ffff:a00:1]:8088/json", false},
        {"http://10.0.0.1:8088/json", false},
        {"http://example.com:8088/json", false},
        {"http://localhost.example.com:8088/json", false},
        {"http://notlocalhost:8088/json", false},
        {"http://example.com/?http://127.0.0.1:8088/", false},
        {"http://127.0.0.1:8088@example.com/", false},
        {"ws://127.0.0.1:8088/devtools/page/1", false},
        {"file:///127.0.0.1:8088", false},
        {"data:text/html,http://127.0.0.1:8088/", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reaches, NamesDevToolsServer(c.url, 8088)) << c.url;
    // No server, no address of it; a scheme's own port is written by leaving it out.
    EXPECT_FALSE(NamesDevToolsServer("http://127.0.0.1:8088/", 0));
    EXPECT_TRUE(NamesDevToolsServer("http://127.0.0.1/", 80));
    EXPECT_TRUE(NamesDevToolsServer("https://localhost/", 443));
    EXPECT_FALSE(NamesDevToolsServer("https://localhost/", 80));
}

}  // namespace
