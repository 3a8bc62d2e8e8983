/*
 * Fixes the exact passphrase for a given list of random draws, and the behaviour when a draw fails
 * or the settings rule out a result. A scripted source hands out the listed 64-bit values in
 * order, and the tests also check how many were used. Each word takes one accepted draw and the
 * appended number comes last with one more. A draw picks by its remainder, modulo 76 for words and
 * modulo 100 for the number.
 */
#include "ScriptedSource.h"
#include "engine/GeneratorInternals.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace lunotar {
namespace {

using testing::ScriptedSource;

// 2^64 - 1, the largest possible draw; the rejected values lie just below it.
constexpr std::uint64_t allOnes = std::numeric_limits<std::uint64_t>::max();

// The defaults give hyphens, a number and no capitals, so a case names just what it changes.
GeneratorSettings phrase(std::int64_t words, std::string separator = "-", bool number = true,
                         bool capitalize = false) {
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase;
    settings.wordCount = words;
    settings.separator = std::move(separator);
    settings.appendNumber = number;
    settings.capitalizeWords = capitalize;
    return settings;
}

TEST(WordList, HoldsSeventySixDistinctLowerCaseWords) {
    const std::set<std::string_view> distinct(SecureGenerator::words.begin(),
                                              SecureGenerator::words.end());
    EXPECT_EQ(distinct.size(), 76u);
    for (std::string_view word : SecureGenerator::words) {
        EXPECT_GE(word.size(), 3u) << word;
        EXPECT_LE(word.size(), 9u) << word;
        EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos)
            << word;
    }
    // The scripts choose words by position, so reordering the list would change the expected
    // phrases. Positions 62 and 63 matter because "tau" stands before "tanne", against the
    // alphabet.
    EXPECT_EQ(SecureGenerator::words.front(), "abend");
    EXPECT_EQ(SecureGenerator::words[35], "kleeblatt");
    EXPECT_EQ(SecureGenerator::words[62], "tau");
    EXPECT_EQ(SecureGenerator::words[63], "tanne");
    EXPECT_EQ(SecureGenerator::words.back(), "zitrone");
}

struct PhraseCase {
    const char* name;
    GeneratorSettings settings;
    // One value for each word, then one for the number if there is one, with rejected values in
    // between.
    std::vector<std::uint64_t> draws;
    std::string expected;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.name; }
};

class ExactPassphrase : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(ExactPassphrase, FollowsTheScriptedDraws) {
    const PhraseCase& c = GetParam();
    const ScriptedSource scripted(c.draws);
    EXPECT_EQ(detail::passphrase(scripted.source(), c.settings), c.expected);
    EXPECT_EQ(scripted.remaining(), 0u) << "every scripted draw is used";
    // A script is used up by one run, so the public entry point gets a fresh one; it must give the
    // same phrase as the internal function.
    const ScriptedSource again(c.draws);
    EXPECT_EQ(again.generator().generate(c.settings), c.expected);
}

// 5 + 76 picks word 5 again, and 7 + 100 gives the number 7. In rejectedDrawsAreRepeated, allOnes
// - 35 is 2^64 - 36 and is drawn again, allOnes - 36 is accepted and leaves 75, "zitrone"; allOnes
// - 15 is 2^64 - 16 and is refused for the number, and 134 leaves 34. Rejecting the top values
// gives each remainder equally many draws. With zero words the separator still precedes the
// number, hence "-99".
INSTANTIATE_TEST_SUITE_P(
    Scripts, ExactPassphrase,
    ::testing::Values(
        PhraseCase{"defaults", phrase(5), {0, 1, 2, 3, 4, 42}, "abend-anker-apfel-atlas-bambus-42"},
        PhraseCase{"capitalizedWithThreeColons",
                   phrase(3, ":::", true, true),
                   {35, 0, 75, 42},
                   "Kleeblatt:::Abend:::Zitrone:::42"},
        PhraseCase{"emptySeparatorRunsTogether", phrase(2, ""), {0, 1, 7}, "abendanker7"},
        PhraseCase{"zeroWordsWithNumber", phrase(0), {99}, "-99"},
        PhraseCase{"zeroWordsWithoutNumber", phrase(0, "-", false), {}, ""},
        PhraseCase{"oneWordOnly", phrase(1, "-", false), {63}, "tanne"},
        PhraseCase{"wordsMayRepeat", phrase(2, "-", false), {5, 5 + 76}, "beere-beere"},
        PhraseCase{"numberZeroHasOneDigit", phrase(1), {0, 0}, "abend-0"},
        PhraseCase{"numberHasNoLeadingZero", phrase(1, "_"), {1, 7 + 100}, "anker_7"},
        // 2^64 - 36 is the first rejected value for 76 words, 2^64 - 16 for 100 numbers.
        PhraseCase{"rejectedDrawsAreRepeated",
                   phrase(1),
                   {allOnes - 35, allOnes - 36, allOnes - 15, 134},
                   "zitrone-34"},
        PhraseCase{"separatorIsUsedUnchanged",
                   phrase(3, " · ", false),
                   {0, 10, 22},
                   "abend · diamant · funke"},
        PhraseCase{"capitalizeOnlyTheFirstLetter",
                   phrase(2, "", false, true),
                   {46, 9},
                   "NordlichtBruecke"},
        PhraseCase{"eightWords",
                   phrase(8),
                   {68, 69, 70, 71, 72, 73, 74, 75, 99},
                   "welle-wiese-wind-wolke-zeder-zeit-zirbe-zitrone-99"}),
    [](const ::testing::TestParamInfo<PhraseCase>& info) { return std::string(info.param.name); });

TEST(Passphrase, CapitalizingChangesOnlyTheFirstLetterOfEveryWord) {
    for (std::size_t i = 0; i < SecureGenerator::words.size(); ++i) {
        // The index is below the list's size, so as a draw it picks exactly word i.
        const ScriptedSource scripted{i};
        const std::string word = detail::passphrase(scripted.source(), phrase(1, "-", false, true));
        std::string expected(SecureGenerator::words[i]);
        expected[0] = static_cast<char>(expected[0] - 'a' + 'A');
        EXPECT_EQ(word, expected);
    }
}

TEST(Passphrase, IgnoresThePasswordFields) {
    GeneratorSettings settings = phrase(2);
    // In password mode, having no group at all would end in an error.
    settings.lowercase = settings.uppercase = settings.numbers = settings.symbols = false;
    settings.length = 0;
    settings.requireEveryGroup = true;
    const ScriptedSource scripted{2, 3, 4};
    EXPECT_EQ(scripted.generator().generate(settings), "apfel-atlas-4");
}

TEST(Passphrase, NegativeWordCountDrawsNothing) {
    // Unlike zero words, a negative count yields no number either, so nothing is drawn even with
    // `number` set. The smallest value is included because it cannot be negated without overflow.
    for (const std::int64_t count : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        for (const bool number : {false, true}) {
            const ScriptedSource none;
            EXPECT_EQ(none.generator().generate(phrase(count, "-", number)), "");
            EXPECT_EQ(none.calls(), 0);
        }
    }
}

class PassphraseRandomFailure : public ::testing::TestWithParam<std::int64_t> {};

// Three words and a number: draws 0-2 pick words, draw 3 the number.
TEST_P(PassphraseRandomFailure, EndsAtTheFailingDraw) {
    const std::int64_t successfulDraws = GetParam();
    ScriptedSource scripted(
        std::vector<std::uint64_t>(static_cast<std::size_t>(successfulDraws), 1));
    scripted.failAfterScript(35);
    try {
        scripted.generator().generate(phrase(3));
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "no error";
    } catch (const GeneratorError& error) {
        EXPECT_EQ(error.kind(), GeneratorError::Kind::randomFailure);
        EXPECT_EQ(error.status(), 35);
    }
    // The failing draw is counted too, and none follows it: after 2 successes the third call fails
    // and the total is 3.
    EXPECT_EQ(scripted.calls(), successfulDraws + 1);
}

// 3 lets all the words succeed and fails at the number.
INSTANTIATE_TEST_SUITE_P(Positions, PassphraseRandomFailure, ::testing::Values(0, 1, 2, 3));

TEST(GenerateMode, PasswordModeDoesNotFallBackToAPassphrase) {
    GeneratorSettings settings = phrase(3);
    // The phrase fields stay usable, so a fallback to them would show up as a missing error.
    settings.mode = GeneratorMode::password;
    settings.lowercase = settings.uppercase = settings.numbers = settings.symbols = false;
    const ScriptedSource none;
    try {
        none.generator().generate(settings);
        ADD_FAILURE() << "no error";
    } catch (const GeneratorError& error) {
        EXPECT_EQ(error.kind(), GeneratorError::Kind::noCharacterSet);
    }
    // The lack of a character set must be noticed before any randomness is used.
    EXPECT_EQ(none.calls(), 0);
}

} // namespace
} // namespace lunotar
