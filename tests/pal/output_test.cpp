/*
 * Checks that the platform layer turns GBK text into UTF-8 wherever it leaves the program: debug
 * output and the message box's fallback line on standard error, the gbk/os/utf16 converters, and
 * the narrow_path/path_narrow pair. captured_stderr points descriptor 2 at a temporary file for
 * its lifetime, and each test reads what was written back through text(). The message box cases
 * run with no display or one that cannot be opened, and put the caller's display variables back
 * afterwards.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <pal/codepage.h>
#include <pal/debug.h>
#include <pal/message_box.h>
#include <pal/path.h>

namespace {

// Everything written to standard error while it lives.
class captured_stderr {
public:
    captured_stderr() {
        // Flushing first keeps output buffered before the capture from landing in the file.
        std::fflush(stderr);
        // The duplicate of the original descriptor 2 is what restore() puts back.
        saved_ = dup(2);
        file_ = std::tmpfile();
        // From here on, anything writing to descriptor 2 lands in the file, including child
        // processes that inherit it.
        dup2(fileno(file_), 2);
    }
    ~captured_stderr() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        return out;
    }

private:
    void restore() {
        // saved_ is -1 once restored, so calling from both text() and the destructor is harmless.
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

const std::string kTishiGbk = "\xCC\xE1\xCA\xBE";  // 提示
const std::string kTishiUtf8 = "\xE6\x8F\x90\xE7\xA4\xBA";

TEST(DebugOutput, WritesUtf8ToStandardError) {
    captured_stderr err;
    // The ASCII part and the CR LF must pass through unchanged; only the GBK bytes become UTF-8.
    OutputDebugStringA(("hitting " + kTishiGbk + "\r\n").c_str());
    // A null string must add nothing: the expected text holds only the first call's output.
    OutputDebugStringA(nullptr);
    EXPECT_EQ(err.text(), "hitting " + kTishiUtf8 + "\r\n");
}

struct box_case {
    const char* name;
    const char* display;  // null: no display at all
};

class MessageBoxLine : public testing::TestWithParam<box_case> {};

// No display, or one that cannot be opened: the text still reaches standard error, once.
TEST_P(MessageBoxLine, WhenNoDialogCanBeShown) {
    // An unset variable is saved as empty, and an empty one is later left unset.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    // With Wayland removed, the only way to a dialog is the X display the case chooses.
    unsetenv("WAYLAND_DISPLAY");
    if (GetParam().display)
        setenv("DISPLAY", GetParam().display, 1);
    else
        unsetenv("DISPLAY");
    captured_stderr err;
    int answer = MessageBoxA(nullptr, ("a" + kTishiGbk).c_str(), kTishiGbk.c_str(),
                             MB_OK | MB_ICONINFORMATION);
    std::string text = err.text();
    // Cleared first, so a case's ":97" does not outlive the test when the caller had no DISPLAY.
    unsetenv("DISPLAY");
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_EQ(answer, IDOK);
    // zenity may complain on its own standard error first; the box's line ends the output.
    const std::string line = kTishiUtf8 + ": a" + kTishiUtf8 + "\n";
    // Guards the substr below, whose start would wrap around if the text were shorter than the
    // line.
    ASSERT_GE(text.size(), line.size()) << text;
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    // find returns the first match, which equals the tail position only when the line occurs once.
    EXPECT_EQ(text.find(line), text.size() - line.size()) << "shown once";
}

INSTANTIATE_TEST_SUITE_P(Table, MessageBoxLine,
                         testing::Values(box_case{"NoDisplay", nullptr},
                                         box_case{"UnusableDisplay", ":97"}),
                         [](const testing::TestParamInfo<box_case>& info) {
                             return std::string(info.param.name);
                         });

struct roundtrip_case {
    const char* name;
    std::string gbk;
    std::string utf8;
};

class Codepage : public testing::TestWithParam<roundtrip_case> {};

TEST_P(Codepage, ConvertsAtTheBoundary) {
    // Each row is checked in both directions, so it is a round trip.
    EXPECT_EQ(pal::gbk_to_os(GetParam().gbk), GetParam().utf8);
    EXPECT_EQ(pal::os_to_gbk(GetParam().utf8), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Codepage,
    testing::Values(roundtrip_case{"Ascii", "/opt/app/uicfg.json", "/opt/app/uicfg.json"},
                    roundtrip_case{"Chinese", kTishiGbk, kTishiUtf8},
                    roundtrip_case{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
                    roundtrip_case{"Empty", "", ""}),
    [](const testing::TestParamInfo<roundtrip_case>& info) {
        return std::string(info.param.name);
    });

TEST(NarrowPath, CrossesBetweenGbkAndTheFileSystem) {
    // Takes GBK in; the path's own string() is UTF-8, and path_narrow converts it back.
    boost::filesystem::path path = narrow_path("/opt/" + kTishiGbk + "/uicfg.json");
    EXPECT_EQ(path.string(), "/opt/" + kTishiUtf8 + "/uicfg.json");
    EXPECT_EQ(path.filename().string(), "uicfg.json");
    EXPECT_EQ(path_narrow(path.parent_path()), "/opt/" + kTishiGbk);
    EXPECT_EQ(narrow_path(""), boost::filesystem::path());
}

TEST(CodepageLongText, GrowsPastItsFirstGuess) {
    std::string gbk;
    std::string utf8;
    // 5000 copies make 20000 GBK bytes that become 30000 UTF-8 bytes, so the output outgrows a
    // buffer sized from the input.
    for (int i = 0; i < 5000; ++i) {
        gbk += kTishiGbk;
        utf8 += kTishiUtf8;
    }
    EXPECT_EQ(pal::gbk_to_os(gbk), utf8);
    EXPECT_EQ(pal::os_to_gbk(utf8), gbk);
    EXPECT_EQ(pal::utf16_to_gbk(pal::gbk_to_utf16(gbk)), gbk);
}

}  // namespace
