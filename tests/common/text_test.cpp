/*
 * Tests the text helpers of common/text.h: URL decoding, encoding 16-bit units as UTF-8 into a
 * caller's buffer, decoding UTF-8 into units, and GBK conversions, both directly and through wide
 * strings. Most checks are parameterised tables, and each row carries the name that becomes its
 * test name. The rows sit where callers can stumble: embedded NULs, truncated or stray sequences,
 * short buffers, null pointers and characters that one encoding cannot hold. The last tests check
 * that the process locale is left alone and that several threads can convert at once.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lets high bytes be written as numbers instead of escapes; each value is meant to be 0 to 0xFF,
// since it becomes a single char.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
}

// Four GBK bytes (two two-byte codes) and six UTF-8 bytes (two three-byte forms) that the tables
// expect to convert into each other; gbk_to_wide turns the first into the units 0x4E2D and 0x6587.
const std::string kZhongWenGbk = bytes({0xD6, 0xD0, 0xCE, 0xC4});
const std::string kZhongWenUtf8 = bytes({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87});

// One row of the URL table: the input is decoded and must equal expected byte for byte.
struct url_case {
    const char* name;
    std::string input;
    std::string expected;
};

class UrlDecode : public testing::TestWithParam<url_case> {};

TEST_P(UrlDecode, DecodesByTheSystemsRules) {
    EXPECT_EQ(url_decode(GetParam().input), GetParam().expected);
}

// '+' becomes a blank, and '%' followed by two upper-case hex digits becomes that byte. When the
// two characters after '%' are not both 0-9 or A-F, the '%' is dropped and the characters are
// kept, so "%2f" gives "2f" and "%:1" gives ":1", while a '%' at the end stays. A decoded zero
// byte stays in the result, but a real NUL in the input ends decoding: "a%41\0%42" gives "aA".
INSTANTIATE_TEST_SUITE_P(
    Table, UrlDecode,
    testing::Values(url_case{"PlusAndEscapedBlank", "a+b%20c", "a b c"},
                    url_case{"Utf8Escapes", "%E4%B8%AD", bytes({0xE4, 0xB8, 0xAD})},
                    url_case{"LowerCaseHexIsNoEscape", "%2f", "2f"},
                    url_case{"NonHexDigit", "%G1", "G1"}, url_case{"OneDigitAtEnd", "%4", "4"},
                    url_case{"PercentLast", "100%", "100%"},
                    url_case{"ColonIsNoHexDigit", "%:1", ":1"},
                    url_case{"EscapedZeroStaysInside", "%00x", std::string("\0x", 2)},
                    url_case{"StopsAtFirstNul", std::string("a%41\0%42", 8), "aA"},
                    url_case{"PercentBeforeNul",
                             std::string("%\0"
                                         "41",
                                         4),
                             "%"},
                    url_case{"Empty", "", ""}),
    [](const testing::TestParamInfo<url_case>& info) { return std::string(info.param.name); });

struct wide_case {
    const char* name;
    wide_string units;
    std::string utf8;
};

class WideToUtf8 : public testing::TestWithParam<wide_case> {};

TEST_P(WideToUtf8, EncodesEachUnitByItself) {
    char buffer[32];
    // The 0x5A filler lets the last check see that the byte just past the output was not touched.
    std::memset(buffer, 0x5A, sizeof buffer);
    int32_t n = wide_to_utf8(GetParam().units, buffer, sizeof buffer);
    ASSERT_EQ(n, static_cast<int32_t>(GetParam().utf8.size()));
    EXPECT_EQ(std::string(buffer, n), GetParam().utf8);
    EXPECT_EQ(buffer[n], 0x5A) << "no terminating NUL is written";
}

// Each one-unit row sits on a length boundary: up to 0x7F takes one byte, 0x80 to 0x7FF two, and
// 0x800 to 0xFFFF three. Surrogates are not paired: 0xD83D alone splits into the bits 1101, 100000
// and 111101 under the three-byte prefixes and gives ED A0 BD, so the pair takes six bytes instead
// of one four-byte form.
INSTANTIATE_TEST_SUITE_P(
    Table, WideToUtf8,
    testing::Values(wide_case{"Ascii7F", {0x7F}, bytes({0x7F})},
                    wide_case{"TwoByteLow", {0x80}, bytes({0xC2, 0x80})},
                    wide_case{"TwoByteHigh", {0x7FF}, bytes({0xDF, 0xBF})},
                    wide_case{"ThreeByteLow", {0x800}, bytes({0xE0, 0xA0, 0x80})},
                    wide_case{"ThreeByteHigh", {0xFFFF}, bytes({0xEF, 0xBF, 0xBF})},
                    wide_case{"SurrogatePairIsTwoForms",
                              {0xD83D, 0xDE00},
                              bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
                    wide_case{"Empty", {}, ""}),
    [](const testing::TestParamInfo<wide_case>& info) { return std::string(info.param.name); });

// A three-byte form against a length of 2 returns -1 and writes nothing, and a null buffer is
// refused whatever length is claimed.
TEST(WideToUtf8Limits, RefusesWhatDoesNotFit) {
    char buffer[4] = {0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(wide_to_utf8(wide_string{0x800}, buffer, 2), -1);
    EXPECT_EQ(buffer[0], 0x11) << "nothing written";
    // What fits stays written when a later unit does not.
    EXPECT_EQ(wide_to_utf8(wide_string{u'a', 0x800}, buffer, 3), -1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(wide_to_utf8(wide_string{u'a'}, nullptr, 10), -1);
}

struct utf8_case {
    const char* name;
    std::string input;
    wide_string units;
};

class Utf8ToWide : public testing::TestWithParam<utf8_case> {};

TEST_P(Utf8ToWide, DecodesByTheLeadByte) {
    // The input is copied into a buffer of exactly its size, so that a read past its NUL is
    // caught by the sanitizers and valgrind.
    std::vector<char> input(GetParam().input.begin(), GetParam().input.end());
    input.push_back('\0');
    // Starting out with other text shows that the call replaces out rather than appending to it,
    // and that out matches the returned string.
    wide_string out = u"old";
    wide_string result = utf8_to_wide(input.data(), out);
    EXPECT_EQ(result, GetParam().units);
    EXPECT_EQ(out, GetParam().units);
}

// Four-byte forms keep only their low 16 bits: F0 9F 98 80 carries 0x1F600 and yields 0xF600. A
// stray 0x80 swallows the next four bytes, whose low six bits 1, 2, 3 and 4 join to 0x420C4, kept
// as 0x20C4; decoding then resumes at 0x45. A decoded zero (the overlong C0 80), or any sequence
// the NUL cuts short, ends the text and keeps what came before.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWide,
    testing::Values(utf8_case{"FourByteKeepsLow16Bits", bytes({0xF0, 0x9F, 0x98, 0x80}), {0xF600}},
                    utf8_case{"ThreeByte", bytes({0xE4, 0xB8, 0xAD}), {0x4E2D}},
                    utf8_case{"StrayContinuationTakesFive",
                              bytes({0x80, 0x41, 0x42, 0x43, 0x44, 0x45}),
                              {0x20C4, 0x45}},
                    utf8_case{"OverlongZeroEndsText", bytes({0x41, 0xC0, 0x80, 0x42}), {0x41}},
                    utf8_case{"CutShortTwoByte", bytes({0x41, 0xC3}), {0x41}},
                    utf8_case{"CutShortFourByte", bytes({0x41, 0xF0, 0x9F, 0x98}), {0x41}},
                    utf8_case{"CutShortStray", bytes({0x42, 0xFF, 0x41}), {0x42}},
                    utf8_case{"Empty", "", {}}),
    [](const testing::TestParamInfo<utf8_case>& info) { return std::string(info.param.name); });

// With a null pointer the result is empty and, unlike in the rows above, out keeps its old text.
TEST(Utf8ToWideNull, LeavesOutAlone) {
    wide_string out = u"keep";
    EXPECT_TRUE(utf8_to_wide(nullptr, out).empty());
    EXPECT_EQ(out, u"keep");
}

struct gbk_case {
    const char* name;
    std::string gbk;
    std::string utf8;
};

class GbkConversions : public testing::TestWithParam<gbk_case> {};

// Each pair is checked in both directions, so every row is also a round trip.
TEST_P(GbkConversions, ConvertBothWays) {
    EXPECT_EQ(gbk_to_utf8(GetParam().gbk), GetParam().utf8);
    EXPECT_EQ(utf8_to_gbk(GetParam().utf8), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GbkConversions,
    testing::Values(gbk_case{"TwoCharacters", kZhongWenGbk, kZhongWenUtf8},
                    gbk_case{"Empty", "", ""}, gbk_case{"Ascii", "C:/app/x.json", "C:/app/x.json"},
                    // Every character three UTF-8 bytes: exactly 3 bytes each, nothing after.
                    gbk_case{"OnlyThreeByteCharacters", kZhongWenGbk + kZhongWenGbk,
                             kZhongWenUtf8 + kZhongWenUtf8},
                    gbk_case{"Mixed", "a" + kZhongWenGbk + "b", "a" + kZhongWenUtf8 + "b"}),
    [](const testing::TestParamInfo<gbk_case>& info) { return std::string(info.param.name); });

TEST(GbkConversionsEdges, WideSteps) {
    EXPECT_EQ(gbk_to_wide(kZhongWenGbk), (wide_string{0x4E2D, 0x6587}));
    EXPECT_EQ(wide_to_gbk(wide_string{0x4E2D, 0x6587}), kZhongWenGbk);
    // Text ends at its first zero unit or byte.
    EXPECT_EQ(wide_to_gbk(wide_string{0x41, 0, 0x42}), "A");
    EXPECT_EQ(gbk_to_wide(std::string("A\0B", 3)), u"A");
}

TEST(GbkConversionsEdges, InvalidInputLosesNothingAround) {
    // A lead byte without its partner, and a character GBK cannot hold.
    EXPECT_EQ(gbk_to_utf8("a" + bytes({0x81}) + " b"), "a\xEF\xBF\xBD b");
    EXPECT_EQ(gbk_to_utf8("a" + bytes({0xFF}) + "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(gbk_to_utf8("a" + bytes({0xD6})), "a\xEF\xBF\xBD");
    // In the other direction, a character GBK has no code for becomes a single '?', whether it
    // arrives as four UTF-8 bytes, as a surrogate pair or as a lone surrogate.
    EXPECT_EQ(utf8_to_gbk("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");
    EXPECT_EQ(wide_to_gbk(wide_string{u'a', 0xD83D, 0xDE00, u'b'}), "a?b");
    EXPECT_EQ(wide_to_gbk(wide_string{u'a', 0xDE00, u'b'}), "a?b");
}

TEST(GbkConversionsEdges, DirectUtf8MatchesTheWidePath) {
    // Every two-byte code, valid or not, and every single byte.
    std::string all;
    // Leads 0x81 to 0xFE combined with trails 0x40 to 0xFE make 126 × 191 = 24066 pairs; byte 0 is
    // left out of the singles because a zero byte ends GBK text.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) all += bytes({lead, trail});
    for (unsigned b = 1; b <= 0xFF; ++b) all += bytes({b, 0x20});
    wide_string units = gbk_to_wide(all);
    // Three bytes per unit is the most wide_to_utf8 writes for one unit, so this buffer cannot run
    // short.
    std::string via_wide(units.size() * 3, '\0');
    via_wide.resize(wide_to_utf8(units, &via_wide[0], static_cast<int32_t>(via_wide.size())));
    EXPECT_EQ(gbk_to_utf8(all), via_wide);
}

TEST(GbkConversionsEdges, LocaleStaysUntouched) {
    // The locale name is copied at once, because the pointer setlocale returns may be overwritten
    // by a later call.
    std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(utf8_to_gbk(kZhongWenUtf8), kZhongWenGbk);
    EXPECT_EQ(gbk_to_utf8(kZhongWenGbk), kZhongWenUtf8);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(GbkConversionsEdges, ThreadsConvertAtOnce) {
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so no counter is written by two threads, and the
    // vector is read only after every join.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                if (gbk_to_utf8(kZhongWenGbk) != kZhongWenUtf8) ++failures[t];
                if (utf8_to_gbk(kZhongWenUtf8) != kZhongWenGbk) ++failures[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
