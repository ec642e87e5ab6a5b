#include "common/debug_print.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Standard error, where the debugger output goes on Linux, read back.
std::string captured(void (*write)()) {
    std::fflush(stderr);
    int saved = dup(2);
    std::FILE* file = std::tmpfile();
    dup2(fileno(file), 2);
    write();
    dup2(saved, 2);
    close(saved);
    std::rewind(file);
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    std::fclose(file);
    return out;
}

TEST(DebugPrint, FormatsAndAddsNothing) {
    EXPECT_EQ(captured([] { debug_print("print %s: %d pages\r\n", "job", 3); }),
              "print job: 3 pages\r\n");
    EXPECT_EQ(captured([] { debug_print("%s", ""); }), "");
    // GBK in, UTF-8 out: 网址 is the label that page loads are traced with.
    EXPECT_EQ(captured([] { debug_print("%s%s", "\xCD\xF8\xD6\xB7:", "http://x/"); }),
              "\xE7\xBD\x91\xE5\x9D\x80:http://x/");
    std::string long_text(10000, 'x');
    static std::string text;
    text = long_text;
    EXPECT_EQ(captured([] { debug_print("<%s>", text.c_str()); }), "<" + long_text + ">");
}

}  // namespace
