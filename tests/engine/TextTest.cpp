/*
 * Runs UTF-8 text through the functions that count, cut, validate and clean it, and compares the
 * results with tables, with ICU and with general rules. The tables share one pattern: a row struct
 * with a name, an empty fixture class that binds the row type, one TEST_P body, and one or more
 * instantiations that supply rows. The string constants and the helpers repeated and tags build
 * both inputs and expectations, so they stand above the tables that use them. ASCII segmentation
 * is compared boundary by boundary with ICU's break iterator. Cleaning is also run over generated
 * mixes and seeded bytes, where expectCleanResult checks properties such as stability and size
 * limits because no exact output is listed.
 */
#include "engine/Text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utypes.h>
#include <vector>

namespace lunotar {
namespace {

using namespace std::string_view_literals;

// U+FFFD, three bytes in UTF-8. Expected results contain one for each maximal ill-formed part of
// the input.
constexpr std::string_view replacement = "\uFFFD";
// Four pictures held together by three joiners: 7 code points and 25 bytes, yet one cluster. It
// catches code that counts or cuts by bytes or code points.
constexpr std::string_view family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
// A picture and its skin tone modifier: two code points of four bytes each, one cluster.
constexpr std::string_view thumbsUpMediumSkin = "\U0001F44D\U0001F3FD";
// A flag is a pair of regional indicators, four bytes each, so the first four bytes of this text
// are half a flag. The mixes further down use that half on purpose.
constexpr std::string_view germanFlag = "\U0001F1E9\U0001F1EA";
constexpr std::string_view frenchFlag = "\U0001F1EB\U0001F1F7";

// Names a row of a table by its name field instead of its bytes.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest makes this part of the test's name, so within one instantiation the names must be
    // unique and consist of letters and digits. That is why rows are called "crLfIsOne" and not
    // "CR LF is one".
    return std::string(info.param.name);
}

// The text is a view, so a row must point at storage that outlives the test run, such as a literal
// or one of the constants above. A row built by concatenation needs a struct that owns its
// strings, as PrefixCase does.
struct CountCase {
    const char* name;
    std::string_view text;
    std::int64_t count;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

// Holds no state; it only ties the row type to the tests and instantiations that name it.
class GraphemeCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(GraphemeCount, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(GetParam().text), GetParam().count);
}

// In "severalMarks" five code points make two clusters: the a with its three marks, then the b.
// Regional indicators pair up from the left, so three of them give one flag and one leftover. The
// sv suffix keeps the text after an embedded NUL, where a plain literal would end the view. For
// ill-formed input, E2 82 is the start of a valid sequence and counts once, while F4 90 80 80
// counts four times: 90 cannot follow F4, so each byte is a part of its own.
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
    caseName<CountCase>);

// ASCII text is segmented without ICU; ICU's own break iterator must agree on
// every pair of ASCII characters and on every run of three around CR and LF.
std::vector<std::int64_t> icuBoundaries(std::string_view text) {
    // ICU functions that take a status do nothing once it holds a failure, so the first error
    // survives until the check at the end.
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    // The explicit length lets NUL characters through. A UText over UTF-8 counts positions in
    // bytes, which makes the boundaries comparable with the sizes in prefixLengths. It refers to
    // the caller's bytes without copying them, so they must stay in place until it is closed.
    utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    // Opened without a text, because ubrk_open accepts only UTF-16; the UTF-8 text is attached in
    // the next call.
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(iterator, &utext, &status);
    std::vector<std::int64_t> ends;
    // The iterator starts at 0 and ubrk_next moves to the following boundary, so 0 itself is not
    // recorded and the last entry is the text's length. For "a\r\nb" the ends are 1, 3 and 4; an
    // empty text gives none.
    for (std::int32_t end = ubrk_next(iterator); end != UBRK_DONE; end = ubrk_next(iterator))
        ends.push_back(end);
    // The UText struct is on the stack, but opening it can allocate storage, so it needs closing
    // just as the iterator does.
    ubrk_close(iterator);
    utext_close(&utext);
    // An EXPECT and not an ASSERT: a fatal assertion returns without a value, which a function
    // returning a vector cannot do.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return ends;
}

// Finds the end of every cluster by asking for the first cluster, the first two and so on, and
// taking each prefix's size in bytes. "a\r\nb" has three clusters and gives 1, 3 and 4, the same
// form as icuBoundaries. This works because ASCII is well-formed: a replacement character would
// change the sizes. Using both graphemeCount and firstGraphemes means that an error in either one
// shows up as a difference.
std::vector<std::int64_t> prefixLengths(std::string_view text) {
    std::vector<std::int64_t> ends;
    for (std::int64_t count = 1; count <= graphemeCount(text); ++count)
        ends.push_back(static_cast<std::int64_t>(firstGraphemes(text, count).size()));
    return ends;
}

// Compares 128 * 128 = 16,384 pairs, 7 * 7 * 7 = 343 runs of three and one longer text.
TEST(AsciiGraphemes, AgreeWithIcu) {
    std::vector<std::string> texts;
    // Covers 0x00 to 0x7F, controls included. The braces build a string of exactly two characters,
    // so a NUL counts as one of them instead of ending the text.
    for (int first = 0; first < 0x80; ++first) {
        for (int second = 0; second < 0x80; ++second)
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
    // Seven characters: CR, LF, NUL, space, a, DEL and tab. Without the sv suffix the view would
    // end at the NUL and leave just CR and LF.
    constexpr std::string_view around = "\r\n\0 a\x7f\t"sv;
    for (const char a : around) {
        for (const char b : around) {
            for (const char c : around)
                texts.push_back({a, b, c});
        }
    }
    // Pairs are taken from the left: two CR LF clusters, then LF, CR and CR alone, so the ends are
    // 2, 4, 5, 6 and 7.
    texts.emplace_back("\r\n\r\n\n\r\r");
    // The assertion ends the test at the first difference. Many of these texts are control
    // characters, so the message goes through codePointNames instead of printing them raw.
    for (const std::string& text : texts)
        ASSERT_EQ(prefixLengths(text), icuBoundaries(text)) << codePointNames(text);
}

// Owns its strings, since several rows are concatenated when the table is built and a view of such
// a temporary would dangle.
struct PrefixCase {
    const char* name;
    std::string text;
    // Signed, so that rows can ask for negative counts down to the lowest 64-bit value.
    std::int64_t count;
    std::string expected;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }
};

class FirstGraphemes : public ::testing::TestWithParam<PrefixCase> {};

// Compares bytes, so a cluster cut in half or a changed code point fails even where both texts
// would look alike.
TEST_P(FirstGraphemes, KeepsClustersWhole) {
    EXPECT_EQ(firstGraphemes(GetParam().text, GetParam().count), GetParam().expected);
}

// Counts of zero or less give an empty text, and counts above what is there give the whole text,
// up to both ends of the 64-bit range. The result is always valid: E2 82 FF becomes two
// replacement characters, one for the truncated sequence and one for the invalid byte. In
// "invalidBecomesReplacement" the literal is split before the b, because b is a hexadecimal digit
// and would otherwise be read as part of the \xFF escape.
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
    caseName<PrefixCase>);

// Holds a view like CountCase, so its rows use literals and the constants above.
struct ValidityCase {
    const char* name;
    std::string_view text;
    bool valid;

    // A friend defined inside the struct is found through its argument's type, which is how
    // GoogleTest reaches it without a declaration elsewhere.
    friend void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8Validity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(Utf8Validity, AcceptsOnlyWellFormedText) {
    EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().valid);
}

// The rows sit on both sides of the limits of UTF-8. F4 8F BF BF is U+10FFFF, the last code point,
// and F4 90 80 80 would be U+110000. C0 AF and E0 80 AF are longer spellings of "/", and ED A0 80
// would be the surrogate U+D800, so they are rejected. U+FFFF is a noncharacter but still
// well-formed: validity concerns the encoding alone, while cleanSeparator removes such characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Validity,
    ::testing::Values(ValidityCase{"empty", "", true}, ValidityCase{"ascii", "a-b", true},
                      ValidityCase{"embeddedNul", "a\0b"sv, true},
                      ValidityCase{"umlauts", "Größe", true},
                      ValidityCase{"zwjFamily", family, true},
                      ValidityCase{"highestCodePoint", "\xF4\x8F\xBF\xBF", true},
                      ValidityCase{"noncharacter", "\xEF\xBF\xBF", true},
                      ValidityCase{"loneContinuation", "\x80", false},
                      ValidityCase{"truncatedAtEnd", "a\xC3", false},
                      ValidityCase{"missingContinuation", "\xC3("sv, false},
                      ValidityCase{"overlongTwoBytes", "\xC0\xAF", false},
                      ValidityCase{"overlongThreeBytes", "\xE0\x80\xAF", false},
                      ValidityCase{"encodedSurrogate", "\xED\xA0\x80", false},
                      ValidityCase{"aboveUnicode", "\xF4\x90\x80\x80", false},
                      ValidityCase{"invalidLead", "\xFF", false}),
    caseName<ValidityCase>);

// Gives the piece back to back, times over; a count of zero or less gives an empty text. The piece
// may hold several code points, such as a picture and its joiner.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A combining mark: it extends the cluster before it, and at the start of a text it has no base to
// stand on.
constexpr std::string_view acute = "\u0301";
constexpr std::string_view woman = "\U0001F469";
// Kept only where it joins pictures, as in the family; the rows below expect it to disappear
// between letters and at the end of a text.
constexpr std::string_view zwj = "\u200D";
// Asks for the picture form of the character before it. Whether it survives cleaning depends on
// that character, as the EmojiSequences rows show.
constexpr std::string_view emojiPresentation = "\uFE0F";
// Drawn as text unless a VS16 follows.
constexpr std::string_view redHeart = "\u2764";
// Woman, joiner and laptop: three code points in one cluster. Objects at namespace scope in one
// file are initialized from top to bottom, so this stands above the tables that read it.
const std::string technologist = std::string(woman) + std::string(zwj) + "\U0001F4BB";

// Owns both texts, as many rows are built with repeated or by concatenation.
struct SeparatorCase {
    const char* name;
    std::string text;
    std::string expected;

    friend void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << c.name; }
};

// The instantiations below share this one fixture and differ only in the kind of input they group.
class CleanSeparator : public ::testing::TestWithParam<SeparatorCase> {};

// Compares bytes, because the difference often lies in characters that a printed result would not
// show.
TEST_P(CleanSeparator, KeepsWhatCanBeSeen) {
    EXPECT_EQ(cleanSeparator(GetParam().text), GetParam().expected);
}

// Control characters go without leaving a space behind. Of a terminal escape sequence only the ESC
// byte goes; the "[1m" after it is ordinary visible text and stays. The "nul" row passes the
// length 3, since a string built from the bare literal would stop after the a.
INSTANTIATE_TEST_SUITE_P(
    Controls, CleanSeparator,
    ::testing::Values(SeparatorCase{"hyphen", "-", "-"}, SeparatorCase{"empty", "", ""},
                      SeparatorCase{"nul", std::string("a\0b", 3), "ab"},
                      SeparatorCase{"tab", "a\tb", "ab"}, SeparatorCase{"crLf", "a\r\nb", "ab"},
                      SeparatorCase{"lineFeed", "\n-", "-"}, SeparatorCase{"bell", "a\ab", "ab"},
                      SeparatorCase{"escapeSequence", "\x1B[1m", "[1m"},
                      SeparatorCase{"nextLine", "a\u0085b", "ab"},
                      SeparatorCase{"delete", "a\x7F", "a"},
                      SeparatorCase{"lineSeparator", "a\u2028b", "ab"},
                      SeparatorCase{"paragraphSeparator", "a\u2029b", "ab"},
                      SeparatorCase{"onlyControls", "\t\r\n", ""}),
    caseName<SeparatorCase>);

// Joiners and variation selectors are removed here because they stand at the start, with nothing
// before them to act on. A text made only of such characters becomes empty, so callers can get an
// empty result from input that was not.
INSTANTIATE_TEST_SUITE_P(
    Invisible, CleanSeparator,
    ::testing::Values(SeparatorCase{"zeroWidthSpace", "a\u200Bb", "ab"},
                      SeparatorCase{"softHyphen", "a\u00ADb", "ab"},
                      SeparatorCase{"wordJoiner", "\u2060-", "-"},
                      SeparatorCase{"byteOrderMark", "\uFEFF-", "-"},
                      SeparatorCase{"rightToLeftOverride", "\u202E-x", "-x"},
                      SeparatorCase{"directionMarks", "\u200F-\u200E\u061C", "-"},
                      SeparatorCase{"isolates", "\u2066\u2067-\u2068\u2069", "-"},
                      SeparatorCase{"embeddings", "\u202A\u202B-\u202C\u202D", "-"},
                      SeparatorCase{"loneJoiner", "\u200D-", "-"},
                      SeparatorCase{"loneNonJoiner", "\u200C-", "-"},
                      SeparatorCase{"loneVariationSelector", "\uFE0F-", "-"},
                      SeparatorCase{"hangulFiller", "\u3164-", "-"},
                      SeparatorCase{"onlyInvisible", "\u200B\u00AD\u2060", ""},
                      // The mark stood apart before the space went; now it stands on the a.
                      SeparatorCase{"markMovesOntoBase", "a\u200B\u0301", "a\u0301"}),
    caseName<SeparatorCase>);

INSTANTIATE_TEST_SUITE_P(
    Visible, CleanSeparator,
    ::testing::Values(
        SeparatorCase{"hebrew", "שלו", "שלו"}, SeparatorCase{"umlauts", "äöü", "äöü"},
        SeparatorCase{"space", " ", " "}, SeparatorCase{"technologist", technologist, technologist},
        SeparatorCase{"family", std::string(family), std::string(family)},
        SeparatorCase{"flag", "-" + std::string(germanFlag) + "-",
                      "-" + std::string(germanFlag) + "-"},
        SeparatorCase{"keycap", "1\uFE0F\u20E3", "1\uFE0F\u20E3"},
        SeparatorCase{"skinTone", std::string(thumbsUpMediumSkin), std::string(thumbsUpMediumSkin)},
        SeparatorCase{"decomposedAccent", "e\u0301", "e\u0301"},
        SeparatorCase{"nonJoinerInsideWord", "\u0645\u200C\u06CC", "\u0645\u200C\u06CC"},
        SeparatorCase{"invalidBecomesReplacement", "\xFF-", std::string(replacement) + "-"}),
    caseName<SeparatorCase>);

// Two limits act here, on the clusters in a text and on the code points in a cluster. The first
// applies after cleaning: "\t\t\ta\tb\tc\td" becomes "abcd" and then "abc", so removed characters
// use up no room. For the second, a base with 30 marks is 31 code points, and so is the joiner
// chain: 15 pairs of woman and joiner plus a last woman. Bytes do not count, so the family, the
// accented e and the flag pass whole.
INSTANTIATE_TEST_SUITE_P(
    Limits, CleanSeparator,
    ::testing::Values(SeparatorCase{"threeClusters", "abcd", "abc"},
                      SeparatorCase{"cutAfterCleaning", "\t\t\ta\tb\tc\td", "abc"},
                      SeparatorCase{"cutCountsClusters",
                                    std::string(family) + "e\u0301" + std::string(germanFlag) + "x",
                                    std::string(family) + "e\u0301" + std::string(germanFlag)},
                      // Stream-safe text carries at most 30 non-starters in a row.
                      SeparatorCase{"tenThousandAccents", repeated("x" + repeated(acute, 10000), 3),
                                    repeated("x" + repeated(acute, 30), 3)},
                      // Spacing marks are no non-starters, yet they stretch a cluster all the same.
                      SeparatorCase{"spacingMarks", "x" + repeated("\u093E", 100) + "y",
                                    "x" + repeated("\u093E", 30) + "y"},
                      SeparatorCase{"joinerChain",
                                    repeated(std::string(woman) + std::string(zwj), 100) + "-",
                                    repeated(std::string(woman) + std::string(zwj), 15) +
                                        std::string(woman) + "-"},
                      // Cut after a joiner, the chain would swallow the emoji that
                      // followed it; the joiner left with nothing to join goes too.
                      SeparatorCase{"cutChainSwallowsNothing",
                                    std::string(redHeart) + std::string(emojiPresentation) +
                                        repeated(std::string(zwj) + std::string(woman), 15) +
                                        std::string(woman) + "y",
                                    std::string(redHeart) + std::string(emojiPresentation) +
                                        repeated(std::string(zwj) + std::string(woman), 14) + "y"}),
    caseName<SeparatorCase>);

// A separator stands between words and before a number, whose ends are ASCII
// letters and digits: a cluster that would fuse with them shows as part of a
// word (an accent on its last letter, a circle around it), so it goes the way
// of the invisible characters.
INSTANTIATE_TEST_SUITE_P(CannotStandAlone, CleanSeparator,
                         ::testing::Values(SeparatorCase{"acute", "\u0301", ""},
                                           SeparatorCase{"enclosingCircle", "\u20DD", ""},
                                           SeparatorCase{"thaiVowelSign", "\u0E31", ""},
                                           SeparatorCase{"devanagariVowelSign", "\u093F", ""},
                                           SeparatorCase{"cyrillicMillions", "\u0489", ""},
                                           SeparatorCase{"keycapAlone", "\u20E3", ""},
                                           SeparatorCase{"skinToneAlone", "\U0001F3FD", ""},
                                           SeparatorCase{"loneAccents", repeated(acute, 40), ""},
                                           SeparatorCase{"markBeforeHyphen", "\u0301-", "-"},
                                           SeparatorCase{"markOnHyphen", "-\u0301", "-\u0301"},
                                           // Prepended: it joins the letter after it instead.
                                           SeparatorCase{"dotReph", "\u0D4E", ""},
                                           SeparatorCase{"dotRephAtTheEnd", "-\u0D4E", "-"},
                                           SeparatorCase{"dotRephOnALetter", "\u0D4E\u0D15",
                                                         "\u0D4E\u0D15"}),
                         caseName<SeparatorCase>);

// Turns ASCII into the invisible tag characters, which mirror it from U+E0000 on. The argument
// must be ASCII, as tags exist for no other characters.
std::string tags(std::string_view ascii) {
    std::string text;
    for (const char c : ascii) {
        // U+E0000 + c, encoded by hand: F3 A0 80+hi 80+lo.
        const auto code = static_cast<unsigned char>(c);
        // These two bytes are the same for every tag, since U+E0000 to U+E007F differ only in
        // their low seven bits.
        text += "\xF3\xA0";
        // The top bit of the seven goes here and the low six into the next byte. For g, 0x67, that
        // gives 0x81 and 0xA7, so the tag is F3 A0 81 A7, or U+E0067.
        text += static_cast<char>(0x80 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// Ends a tag sequence. Without it, the tags after a flag are incomplete and are removed.
constexpr std::string_view cancelTag = "\U000E007F";
constexpr std::string_view blackFlag = "\U0001F3F4";
// Black flag, five tags and the cancel tag: seven code points shown as one flag.
const std::string scotland = std::string(blackFlag) + tags("gbsct") + std::string(cancelTag);
// 26 capitals and 4 small letters. Behind a visible base they make a cluster of 31 code points, no
// longer than clusters the Limits rows keep, so the length limit alone would let them through.
const std::string thirtyTags = tags("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");

// What a hostile paste brings along: nothing of it may survive that the
// screen does not show, and nothing that a person could not type again.
INSTANTIATE_TEST_SUITE_P(
    HiddenAfterVisible, CleanSeparator,
    ::testing::Values(SeparatorCase{"twoTags", "-\U000E0041\U000E0042", "-"},
                      SeparatorCase{"thirtyTagsPerCluster", repeated("-" + thirtyTags, 3), "---"},
                      SeparatorCase{"thirtyJoiners", "+" + repeated(zwj, 30), "+"},
                      SeparatorCase{"variationSelectorAfterPunctuation",
                                    "." + std::string(emojiPresentation), "."},
                      SeparatorCase{"issueMix",
                                    "-" + thirtyTags + "+" + repeated(zwj, 30) + "." +
                                        std::string(emojiPresentation),
                                    "-+."},
                      SeparatorCase{"textPresentationAfterHyphen", "-\uFE0E", "-"},
                      SeparatorCase{"graphemeJoiner", "-\u034F", "-"},
                      SeparatorCase{"mongolianVariationSelector", "-\u180B", "-"},
                      SeparatorCase{"khmerInherentVowel", "-\u17B4", "-"},
                      SeparatorCase{"ideographicVariationSelector", "-\U000E0100", "-"},
                      SeparatorCase{"nonJoinerBetweenLatinLetters", "a\u200Cb", "ab"},
                      SeparatorCase{"joinerBetweenLetters", "a\u200Db", "ab"},
                      SeparatorCase{"mongolianVowelSeparator", "-\u180E", "-"},
                      SeparatorCase{"prependedNumberSign", "\u0600-", "-"},
                      SeparatorCase{"annotationControls", "\uFFF9-\uFFFA-\uFFFB", "--"}),
    caseName<SeparatorCase>);

// Each of these becomes one plain space. Runs are not merged: three different spaces give three
// plain ones, which also fills the limit of three clusters.
INSTANTIATE_TEST_SUITE_P(
    LookAlikeSpaces, CleanSeparator,
    ::testing::Values(SeparatorCase{"noBreakSpace", "a\u00A0b", "a b"},
                      SeparatorCase{"narrowNoBreakSpace", "\u202F", " "},
                      SeparatorCase{"emSpace", "\u2003-", " -"},
                      SeparatorCase{"ideographicSpace", "\u3000", " "},
                      SeparatorCase{"braillePatternBlank", "-\u2800-", "- -"},
                      SeparatorCase{"threeKindsOfSpace", "\u00A0\u2003\u3000", "   "},
                      // Still a space that carries the mark, as before.
                      SeparatorCase{"markOnNoBreakSpace", "\u00A0\u0301", " \u0301"}),
    caseName<SeparatorCase>);

// Replacement characters have to stay for the result to be stable: ill-formed input turns into
// U+FFFD, and a second cleaning that dropped it would change the text again. The "unassigned" row
// depends on the Unicode data in use, as a code point can be assigned later.
INSTANTIATE_TEST_SUITE_P(
    DrawnAsBoxes, CleanSeparator,
    ::testing::Values(SeparatorCase{"privateUse", "a\uE000b", "ab"},
                      SeparatorCase{"privateUsePlane15", "-\U000F0000", "-"},
                      SeparatorCase{"noncharacter", "-\uFDD0", "-"},
                      SeparatorCase{"noncharacterAtPlaneEnd", "-\uFFFE\U0010FFFF", "-"},
                      SeparatorCase{"unassigned", "-\u0378", "-"},
                      SeparatorCase{"objectReplacement", "-\uFFFC", "-"},
                      SeparatorCase{"onlyBoxes", "\uE000\uFDD0\uFFFC", ""},
                      // Ours, for ill-formed input; it shows as what it is.
                      SeparatorCase{"replacementCharacterStays", "\uFFFD", "\uFFFD"}),
    caseName<SeparatorCase>);

// A selector stays only if it changes something: U+FE0F turns the text heart into a picture but
// adds nothing to a thumbs up, which is a picture already. After a digit it needs the keycap mark
// behind it. A joiner needs a picture on both sides, and neither a digit nor a flag counts as one.
// Tags stay only as part of a complete, known flag sequence; otherwise the black flag is left
// alone.
INSTANTIATE_TEST_SUITE_P(
    EmojiSequences, CleanSeparator,
    ::testing::Values(
        SeparatorCase{"familyStaysWhole", std::string(family), std::string(family)},
        SeparatorCase{"skinToneStays", std::string(thumbsUpMediumSkin),
                      std::string(thumbsUpMediumSkin)},
        SeparatorCase{"keycapStays", "1\uFE0F\u20E3", "1\uFE0F\u20E3"},
        SeparatorCase{"flagStays", std::string(germanFlag), std::string(germanFlag)},
        SeparatorCase{"scotlandStays", scotland, scotland},
        SeparatorCase{"rainbowFlagStays", "\U0001F3F3\uFE0F\u200D\U0001F308",
                      "\U0001F3F3\uFE0F\u200D\U0001F308"},
        SeparatorCase{"textHeartAsPicture", std::string(redHeart) + std::string(emojiPresentation),
                      std::string(redHeart) + std::string(emojiPresentation)},
        SeparatorCase{"pictureAsText", "\U0001F600\uFE0E", "\U0001F600\uFE0E"},
        SeparatorCase{"technologistWithSkinTone", "\U0001F469\U0001F3FD\u200D\U0001F4BB",
                      "\U0001F469\U0001F3FD\u200D\U0001F4BB"},
        // Fonts show an unknown tag sequence as the black flag alone.
        SeparatorCase{"unknownTagFlag",
                      std::string(blackFlag) + tags("dexx") + std::string(cancelTag),
                      std::string(blackFlag)},
        SeparatorCase{"tagsWithoutCancel", std::string(blackFlag) + tags("gbsct"),
                      std::string(blackFlag)},
        SeparatorCase{"cancelAlone", "-" + std::string(cancelTag), "-"},
        SeparatorCase{"tagsAfterLetter", "a" + tags("gbsct") + std::string(cancelTag), "a"},
        SeparatorCase{"selectorOnAPicture", "\U0001F44D\uFE0F", "\U0001F44D"},
        SeparatorCase{"secondSelector",
                      std::string(redHeart) + std::string(emojiPresentation) +
                          std::string(emojiPresentation),
                      std::string(redHeart) + std::string(emojiPresentation)},
        SeparatorCase{"digitWithoutKeycap", "1\uFE0F", "1"},
        SeparatorCase{"joinerAtTheEnd", std::string(woman) + std::string(zwj) + "-",
                      std::string(woman) + "-"},
        SeparatorCase{"joinerBeforeDigit", std::string(woman) + std::string(zwj) + "1",
                      std::string(woman) + "1"},
        SeparatorCase{"joinerAfterFlag",
                      std::string(germanFlag) + std::string(zwj) + std::string(woman),
                      std::string(germanFlag) + std::string(woman)}),
    caseName<SeparatorCase>);

// Counts the bytes that start a code point, so the result is right only for well-formed UTF-8. The
// family has 25 bytes, 18 of them continuation bytes, which leaves 7.
std::int64_t codePoints(std::string_view utf8) {
    std::int64_t count = 0;
    for (const char c : utf8) {
        // Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF. The cast keeps the
        // comparison independent of whether char is signed.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Clean already, at most three clusters, none above the code point limit.
void expectCleanResult(const std::string& text) {
    // The assertions below are fatal but leave only this function, so a caller that loops must
    // check HasFatalFailure itself.
    const std::string clean = cleanSeparator(text);
    // Comes first because codePoints, used at the end, relies on well-formed text.
    ASSERT_TRUE(isValidUtf8(clean));
    // Removing a character brings its neighbours together, which can form a new cluster or leave a
    // joiner with nothing to join. A second pass that still changes something means the first one
    // stopped too early.
    ASSERT_EQ(cleanSeparator(clean), clean)
        << "not stable for a text of " << text.size() << " bytes";
    // Also the bound of the loop below and the base for the word check, where the z and the a must
    // add exactly two clusters.
    const std::int64_t clusters = graphemeCount(clean);
    ASSERT_LE(clusters, separatorGraphemeLimit);
    // The rule before the cut: a refusing caller sees the same text uncut.
    const std::string uncut = visibleSeparator(text);
    // Stability is checked without the cut as well, since the cut could hide a change beyond the
    // third cluster.
    ASSERT_EQ(visibleSeparator(uncut), uncut);
    // (A non-joiner that the cut leaves at the end has nothing left to keep apart.)
    ASSERT_EQ(cleanSeparator(firstGraphemes(uncut, separatorGraphemeLimit)), clean)
        << "cut differs for a text of " << text.size() << " bytes";
    // Between two words it stays clusters of its own.
    ASSERT_EQ(graphemeCount("z" + clean + "a"), clusters + 2)
        << "fuses with a word for a text of " << text.size() << " bytes";
    std::string before;
    for (std::int64_t i = 1; i <= clusters; ++i) {
        // A true prefix of clean, byte for byte, because clean is known to be valid by now and
        // nothing in it gets replaced.
        const std::string upTo = firstGraphemes(clean, i);
        ASSERT_LE(codePoints(std::string_view(upTo).substr(before.size())), clusterCodePointLimit);
        before = upTo;
    }
}

// Every mix of three hostile pieces, twice over.
TEST(CleanSeparatorMixes, ResultIsCleanAndWithinLimits) {
    // Many pieces are fragments that become something only together: two half flags make a pair,
    // the digit, selector and keycap mark make a key, and black flag, tags and cancel tag make a
    // flag. Twenty accents are within the limit alone but exceed it when two such pieces meet.
    // With 32 pieces there are 32 * 32 * 32 = 32,768 mixes, so each added piece costs thousands
    // more.
    const std::vector<std::string> pieces{"-",
                                          "\t",
                                          "\u200B",
                                          "\u202E",
                                          "\u00AD",
                                          std::string(zwj),
                                          std::string(emojiPresentation),
                                          repeated(acute, 20),
                                          "\u093E",
                                          std::string(woman),
                                          std::string(germanFlag).substr(0, 4),
                                          "\u1100",
                                          "\u1161",
                                          "\u3164",
                                          "\xFF",
                                          "\xE2\x82",
                                          "ש",
                                          "\u0301",
                                          "\u00A0",
                                          "\uE000",
                                          std::string(redHeart),
                                          std::string(blackFlag),
                                          tags("gbsct"),
                                          std::string(cancelTag),
                                          "\u200C",
                                          "\u0645",
                                          "1",
                                          "\u20E3",
                                          "\u20DD",
                                          "\u0E31",
                                          "\u0D4E",
                                          "\U0001F3FD"};
    for (const std::string& a : pieces) {
        for (const std::string& b : pieces) {
            for (const std::string& c : pieces) {
                // The order is a b c a b c, so the last piece also meets the first, and each piece
                // occurs both near an edge and inside the text.
                std::string mix = a;
                mix.append(b).append(c).append(a).append(b).append(c);
                expectCleanResult(mix);
                // Ends the whole test at the first failing mix; otherwise one error could be
                // reported thousands of times.
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// Arbitrary bytes, mostly ill-formed, from a fixed seed.
TEST(CleanSeparatorMixes, ArbitraryBytes) {
    // The C++ standard fixes the sequence this engine produces for a seed, so a failure can be
    // repeated on another platform. The bytes are taken from it directly because the results of
    // the standard distributions may differ between libraries.
    std::mt19937 bytes(20261218);
    for (int run = 0; run < 3000; ++run) {
        // Lengths cycle from 0 to 96, so the empty text is among them and the 3,000 runs pass
        // through each length at least 30 times.
        std::string text(static_cast<std::size_t>(run % 97), '\0');
        for (char& c : text) {
            // Each byte takes the low eight bits of a draw of its own, so all 256 values can
            // occur, NUL included.
            c = static_cast<char>(bytes() & 0xFF);
        }
        expectCleanResult(text);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace lunotar
