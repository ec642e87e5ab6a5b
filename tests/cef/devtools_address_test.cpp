// Reading where Chromium's DevTools server listens: its DevToolsActivePort file and the kernel's
// socket tables.
#include <gtest/gtest.h>

#include "port/cef/src/devtools_address.h"

namespace {

using cef_port::ActivePort;
using cef_port::ListeningInodes;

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

}  // namespace
