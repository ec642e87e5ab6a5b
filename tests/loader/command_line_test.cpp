/*
 * Checks that append_program and append_argument write a line that pal::split_command_line splits
 * back into exactly the words given, even with blanks, tabs, quotes and backslash runs. Each
 * builder appends to the line and returns whether it accepted the word. Plain words are written
 * unchanged and joined by one blank.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_line.h"
#include "port/pal/src/command_line.h"

namespace {

// The argument is put after "-o" inside one word, so its quoting must hold when it starts in the
// middle of a word.
struct words_case {
    const char* name;
    std::string program;
    std::string argument;
};

class CommandWords : public testing::TestWithParam<words_case> {};

// What the loader writes, the program start must split back into the same words.
TEST_P(CommandWords, SurviveTheSplit) {
    std::string line;
    // The first word goes through append_program because the split reads the program word by its
    // own rules, where backslashes are plain.
    ASSERT_TRUE(append_program(line, GetParam().program));
    ASSERT_TRUE(append_argument(line, "-o" + GetParam().argument));
    ASSERT_TRUE(append_argument(line, "-aoa"));
    EXPECT_EQ(pal::split_command_line(line),
              (std::vector<std::string>{GetParam().program, "-o" + GetParam().argument, "-aoa"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandWords,
    testing::Values(words_case{"Plain", "/app/tool/7z", "/app"},
                    words_case{"Blanks", "/my app/tool/7z", "/my app/tmp/engine.zip"},
                    words_case{"Tab", "/a\tb/7z", "/a\tb"},
                    words_case{"QuoteInArgument", "/app/7z", "/we\"ird"},
                    words_case{"BackslashesBeforeQuote", "/app/7z", "/a b\\\\\"c\\"},
                    words_case{"TrailingBackslash", "/app/7z", "/a b\\"}),
    [](const testing::TestParamInfo<words_case>& info) { return std::string(info.param.name); });

TEST(CommandWordsPlain, StayExactlyAsTheyAre) {
    std::string line;
    ASSERT_TRUE(append_program(line, "/app/engine/quarnel"));
    ASSERT_TRUE(append_argument(line, "/app/tmp/engine.zip"));
    EXPECT_EQ(line, "/app/engine/quarnel /app/tmp/engine.zip");
}

// On refusal the line keeps its earlier text "kept", so a caller can test the result and still use
// the line.
TEST(CommandWordsRefused, ProgramWithAQuoteOrNul) {
    std::string line = "kept";
    EXPECT_FALSE(append_program(line, "/a\"b/7z"));
    // The length 3 keeps the NUL inside the string, where a C string would end.
    EXPECT_FALSE(append_argument(line, std::string("a\0b", 3)));
    EXPECT_EQ(line, "kept");
}

}  // namespace
