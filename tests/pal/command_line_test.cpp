/*
 * Table tests for pal::split_command_line, pal::command_tail and pal::split_arguments.
 * split_command_line reads the first word as a program name, where quotes group words and
 * backslashes are plain. It reads the remaining words by the argument rules, where backslashes
 * before a quote escape it and a quote switches grouping. split_arguments uses only the argument
 * rules. command_tail returns the raw text after the program word. Shell characters have no
 * special meaning to any of them.
 */
#include "port/pal/src/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct split_case {
    const char* name;
    std::string line;
    std::vector<std::string> words;
};

class SplitCommandLine : public testing::TestWithParam<split_case> {};

TEST_P(SplitCommandLine, FollowsTheWindowsRules) {
    EXPECT_EQ(pal::split_command_line(GetParam().line), GetParam().words);
}

// Examples: a\\"b c" has two backslashes before the quote, which give one backslash and open a
// group, so the result is a\b c. a\\\"b has three, which give one backslash and a literal quote,
// so the result is a\"b. Inside a group, "" gives one quote.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLine,
    testing::Values(
        split_case{"Empty", "", {}}, split_case{"OnlyBlanks", " \t ", {}},
        split_case{"BlanksSeparate", "prog  a\tb ", {"prog", "a", "b"}},
        split_case{
            "UnquotedProgramEndsAtBlank", "/opt/my app/prog x", {"/opt/my", "app/prog", "x"}},
        split_case{"QuotedProgram", "\"/opt/my app/prog\" x", {"/opt/my app/prog", "x"}},
        split_case{"ProgramBackslashesArePlain", "\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
        split_case{"QuotedArgument", "p \"a b\" c", {"p", "a b", "c"}},
        split_case{"QuoteInsideWord", "p -o\"/a b\" -aoa", {"p", "-o/a b", "-aoa"}},
        split_case{"EscapedQuote", "p a\\\"b", {"p", "a\"b"}},
        split_case{"EvenBackslashesBeforeQuote", "p a\\\\\"b c\"", {"p", "a\\b c"}},
        split_case{"OddBackslashesBeforeQuote", "p a\\\\\\\"b", {"p", "a\\\"b"}},
        split_case{"BackslashesElsewherePlain", "p a\\\\b\\", {"p", "a\\\\b\\"}},
        split_case{"DoubledQuoteInsideGroup", "p \"a\"\"b\"", {"p", "a\"b"}},
        split_case{"EmptyQuotedArgument", "p \"\" x", {"p", "", "x"}},
        split_case{"UnclosedQuoteRunsToEnd", "p \"a b", {"p", "a b"}},
        split_case{"ShellCharactersArePlain",
                   "p $(rm -rf /);`x` |&>",
                   {"p", "$(rm", "-rf", "/);`x`", "|&>"}}),
    [](const testing::TestParamInfo<split_case>& info) { return std::string(info.param.name); });

// What a started program's WinMain is handed: everything after the program's word and the blanks
// that follow it, byte for byte.
struct tail_case {
    const char* name;
    std::string line;
    std::string tail;
};

class CommandTail : public testing::TestWithParam<tail_case> {};

// The tail keeps inner and trailing blanks and all quotes; only the program word and the blanks
// after it are dropped.
TEST_P(CommandTail, IsTheTextAfterTheProgramWord) {
    EXPECT_EQ(pal::command_tail(GetParam().line), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandTail,
    testing::Values(tail_case{"Empty", "", ""}, tail_case{"ProgramOnly", "prog", ""},
                    tail_case{"BlanksAndTabKept", "prog /a  b\tc/uicfg.json",
                              "/a  b\tc/uicfg.json"},
                    tail_case{"LeadingBlanksSkipped", "  prog \t  -q  ", "-q  "},
                    tail_case{"QuotedProgramWithBlank", "\"/my app/prog\"  x  y", "x  y"},
                    tail_case{"QuotesInTheTailStay", "prog \"a  b\" c", "\"a  b\" c"}),
    [](const testing::TestParamInfo<tail_case>& info) { return std::string(info.param.name); });

// Here the first word is read by the argument rules, so "a b" is grouped and c\"d keeps its quote
// as c"d. An empty line gives no words.
TEST(SplitArguments, HasNoProgramWord) {
    EXPECT_EQ(pal::split_arguments("\"a b\" c\\\"d"), (std::vector<std::string>{"a b", "c\"d"}));
    EXPECT_TRUE(pal::split_arguments("").empty());
}

}  // namespace
