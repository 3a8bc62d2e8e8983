#include "engine/Text.h"

#include "engine/TextInternals.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace lunotar {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view replacement = "\uFFFD";
constexpr std::string_view family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
constexpr std::string_view thumbsUpMediumSkin = "\U0001F44D\U0001F3FD";
constexpr std::string_view germanFlag = "\U0001F1E9\U0001F1EA";
constexpr std::string_view frenchFlag = "\U0001F1EB\U0001F1F7";

struct CountCase {
    const char* name;
    std::string_view text;
    std::int64_t count;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class GraphemeCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(GraphemeCount, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(GetParam().text), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GraphemeCount,
    ::testing::Values(
        CountCase{"empty", "", 0}, CountCase{"ascii", "Ab3!xYz9", 8},
        CountCase{"precomposed", "\u00E9", 1}, CountCase{"decomposed", "e\u0301", 1},
        CountCase{"severalMarks", "a\u0301\u0302\u0323b", 2},
        CountCase{"umlautsAndSharpS", "Größe", 5}, CountCase{"skinTone", thumbsUpMediumSkin, 1},
        CountCase{"zwjFamily", family, 1},
        CountCase{"twoFlags", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},
        CountCase{"oddRegionalIndicators", "\U0001F1E9\U0001F1EA\U0001F1EB", 2},
        CountCase{"crLfIsOne", "a\r\nb", 3}, CountCase{"embeddedNul", "a\0b"sv, 3},
        CountCase{"hangulSyllableFromJamo", "\u1100\u1161\u11A8", 1},
        // Ill-formed input counts one replacement character per maximal ill-formed part.
        CountCase{"loneContinuation", "\x80", 1}, CountCase{"invalidLead", "\xFF\xFE", 2},
        CountCase{"truncatedSequence", "\xE2\x82", 1}, CountCase{"truncatedAtEnd", "a\xC3", 2},
        CountCase{"overlong", "\xC0\xAF", 2}, CountCase{"encodedSurrogate", "\xED\xA0\x80", 3},
        CountCase{"aboveUnicode", "\xF4\x90\x80\x80", 4},
        // A replacement character takes combining marks like any other base.
        CountCase{"markAfterInvalid", "\xFF\u0301", 1}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

struct PrefixCase {
    const char* name;
    std::string text;
    std::int64_t count;
    std::string expected;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }
};

class FirstGraphemes : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(FirstGraphemes, KeepsClustersWhole) {
    EXPECT_EQ(firstGraphemes(GetParam().text, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FirstGraphemes,
    ::testing::Values(PrefixCase{"prefix", "abc", 2, "ab"}, PrefixCase{"zero", "abc", 0, ""},
                      PrefixCase{"negative", "abc", -1, ""},
                      PrefixCase{"lowest", "abc", std::numeric_limits<std::int64_t>::min(), ""},
                      PrefixCase{"moreThanThere", "abc", 5, "abc"},
                      PrefixCase{"highest", "abc", std::numeric_limits<std::int64_t>::max(), "abc"},
                      PrefixCase{"empty", "", 3, ""},
                      PrefixCase{"combiningMarkStays", "e\u0301x", 1, "e\u0301"},
                      PrefixCase{"familyStaysWhole", std::string(family) + "x", 1,
                                 std::string(family)},
                      PrefixCase{"skinToneStays", std::string(thumbsUpMediumSkin) + "!", 1,
                                 std::string(thumbsUpMediumSkin)},
                      PrefixCase{"flagsPairUp", std::string(germanFlag) + std::string(frenchFlag),
                                 1, std::string(germanFlag)},
                      PrefixCase{"crLfStaysTogether", "\r\nx", 1, "\r\n"},
                      PrefixCase{"invalidBecomesReplacement",
                                 "a\xFF"
                                 "b",
                                 2, "a" + std::string(replacement)},
                      PrefixCase{"wholeInvalidText", "\xE2\x82\xFF", 9,
                                 std::string(replacement) + std::string(replacement)},
                      PrefixCase{"validTextIsUnchanged", "Größe", 5, "Größe"}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// Long texts are segmented in windows; a window's seam must never change a count
// or a prefix. Windows from just above the largest cluster to beyond the text.
TEST(GraphemeWindows, SeamsChangeNoResult) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += "ab";
        text += family;
        text += "e\u0301\u0302";
        text += germanFlag;
        text += frenchFlag;
        text += "\r\n";
        text += "\xFF\xE2\x82";
        text += thumbsUpMediumSkin;
        text += "Größe";
    }
    const std::int64_t count = graphemeCount(text);
    ASSERT_EQ(count, 3 * 15);
    const std::size_t largestCluster = family.size();
    for (std::size_t window = largestCluster + 4; window <= text.size() + 1; ++window) {
        EXPECT_EQ(detail::graphemeCount(text, window), count) << "window " << window;
        for (const std::int64_t prefix : {std::int64_t{1}, std::int64_t{16}, count - 1, count}) {
            EXPECT_EQ(detail::firstGraphemes(text, prefix, window), firstGraphemes(text, prefix))
                << "window " << window << ", prefix " << prefix;
        }
    }
}

TEST(GraphemeWindows, RegionalIndicatorsPairAcrossSeams) {
    // Six flags in a row pair from the start of the text; a window that started
    // counting in the middle of a pair would pair them wrongly.
    std::string flags;
    for (int i = 0; i < 6; ++i) {
        flags += (i % 2 == 0) ? germanFlag : frenchFlag;
    }
    for (std::size_t window = germanFlag.size() + 4; window <= flags.size(); ++window) {
        EXPECT_EQ(detail::graphemeCount(flags, window), 6) << "window " << window;
    }
}

TEST(GraphemeWindows, ClusterLongerThanAWindowIsSplitButNeverLost) {
    // e with twenty accents is one cluster of 41 bytes; windows of 8 bytes
    // cannot hold it, so the count grows, but every byte still comes back.
    std::string text = "x";
    text += "e";
    for (int i = 0; i < 20; ++i) {
        text += "\u0301";
    }
    text += "y";
    ASSERT_EQ(graphemeCount(text), 3);
    EXPECT_GT(detail::graphemeCount(text, 8), 3);
    EXPECT_EQ(detail::firstGraphemes(text, std::numeric_limits<std::int64_t>::max(), 8), text);
}

} // namespace
} // namespace lunotar
