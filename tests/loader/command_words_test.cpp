/*
 * Checks that program_word and argument_word return words that pal::split_command_line reads back
 * as the original text. The test joins them itself: "-o" directly before the argument word, blanks
 * between words, and "-aoa" at the end. It expects exactly three words back. Words that need no
 * quoting come back unchanged.
 */
#include "command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

struct words_case {
    const char* name;
    std::string program;
    std::string argument;
};

class CommandWords : public testing::TestWithParam<words_case> {};

// What the loader writes, the program start must split back into the same words.
TEST_P(CommandWords, SurviveTheSplit) {
    // argument_word's result follows "-o" with no blank, so any quote it adds must work in the
    // middle of a word, as -o"/a b" splits to -o/a b.
    std::string line =
        program_word(GetParam().program) + " -o" + argument_word(GetParam().argument) + " -aoa";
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
    // Plain paths must gain no quotes.
    EXPECT_EQ(program_word("/app/engine/quarnel"), "/app/engine/quarnel");
    EXPECT_EQ(argument_word("/app/tmp/engine.zip"), "/app/tmp/engine.zip");
}

}  // namespace
