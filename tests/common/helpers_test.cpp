// The shared helpers that page input and settings go through: ASCII-only letter case, and
// whether a path lies in a folder.
#include <gtest/gtest.h>

#include <string>

#include "common/ascii_case.h"
#include "common/path_inside.h"

namespace {

// One row gives a text, a part, and the expected result of each of the four checks of text against
// part.
struct case_case {
    const char* name;
    std::string text;
    std::string part;
    bool equal, starts, ends, contains;
};

class AsciiCase : public testing::TestWithParam<case_case> {};

// All four checks run on every row, so each row pins equality, prefix, suffix and containment at
// once.
TEST_P(AsciiCase, FoldsAsciiLettersOnly) {
    const case_case& c = GetParam();
    EXPECT_EQ(ascii_iequals(c.text, c.part), c.equal);
    EXPECT_EQ(ascii_istarts_with(c.text, c.part), c.starts);
    EXPECT_EQ(ascii_iends_with(c.text, c.part), c.ends);
    EXPECT_EQ(ascii_icontains(c.text, c.part), c.contains);
}

// EmptyPart and BothEmpty differ only in equality: an empty part counts as a prefix, suffix and
// substring of any text but equals only empty text. NotLettersNotFolded holds because '[' and '{'
// also lie 0x20 apart, yet only letters are folded.
INSTANTIATE_TEST_SUITE_P(
    Table, AsciiCase,
    testing::Values(case_case{"SameText", "Quarnel", "quarnel", true, true, true, true},
                    case_case{"Prefix", "HTTP://a", "http://", false, true, false, true},
                    case_case{"Suffix", "x/close_CURRENT", "close_current", false, false, true,
                              true},
                    case_case{"Inside", "myQUARNELx", "quarnel", false, false, false, true},
                    case_case{"EmptyPart", "abc", "", false, true, true, true},
                    case_case{"BothEmpty", "", "", true, true, true, true},
                    case_case{"PartLonger", "ab", "abc", false, false, false, false},
                    // GBK bytes above 0x7f compare exactly: 0xC4 and 0xE4 are different letters.
                    case_case{"GbkBytesExact", "\xC4\xE3", "\xE4\xE3", false, false, false, false},
                    case_case{"NotLettersNotFolded", "[", "{", false, false, false, false}),
    [](const testing::TestParamInfo<case_case>& info) { return std::string(info.param.name); });

struct inside_case {
    const char* name;
    const char* folder;
    const char* path;
    bool inside;
};

class PathInside : public testing::TestWithParam<inside_case> {};

// SamePrefixOtherFolder shows the rule: "/app/web2/a.html" starts with the characters "/app/web"
// but not with that whole element, so it is outside. The folder itself counts as inside.
TEST_P(PathInside, ComparesWholeElements) {
    EXPECT_EQ(path_inside(GetParam().folder, GetParam().path), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathInside,
    testing::Values(inside_case{"Below", "/app/web", "/app/web/a/b.html", true},
                    inside_case{"ItselfCounts", "/app/web", "/app/web", true},
                    inside_case{"SamePrefixOtherFolder", "/app/web", "/app/web2/a.html", false},
                    inside_case{"Above", "/app/web", "/app", false},
                    inside_case{"Elsewhere", "/app/web", "/etc/passwd", false}),
    [](const testing::TestParamInfo<inside_case>& info) { return std::string(info.param.name); });

}  // namespace
