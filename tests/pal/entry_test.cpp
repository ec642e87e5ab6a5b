#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

struct entry_case {
    const char* name;
    const char* shell_words;  // as a shell passes them to the program
    std::string command_line;
};

class Entry : public testing::TestWithParam<entry_case> {};

TEST_P(Entry, HandsWinMainTheWordsAfterTheProgramName) {
    std::string command = std::string(ENTRY_PROGRAM) + " " + GetParam().shell_words;
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    std::fgets(line, sizeof line, out);
    int status = pclose(out);
    EXPECT_EQ(std::string(line), hex(GetParam().command_line) + "\n");
    EXPECT_EQ(WEXITSTATUS(status), 7) << "WinMain's result is the exit code";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Entry,
    testing::Values(entry_case{"Nothing", "", ""}, entry_case{"OneWord", "-q", "-q"},
                    entry_case{"WordsJoinedByOneBlank", "a   'b  c'", "a b  c"},
                    entry_case{"EmptyLastWord", "-q ''", "-q "},
                    entry_case{"Utf8BecomesGbk", "\xE6\x8F\x90\xE7\xA4\xBA", "\xCC\xE1\xCA\xBE"}),
    [](const testing::TestParamInfo<entry_case>& info) { return std::string(info.param.name); });

}  // namespace
