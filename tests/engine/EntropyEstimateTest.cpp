/*
 * Checks the entropy estimate, the rating derived from it and the texts shown for both against
 * tables of expected values. Each table is a list of structs holding inputs and results, fed row
 * by row through a parameterized fixture to one test body. In password mode the expected bits are
 * the text's length times log2 of the pool size, where the pool is the sum of the chosen groups.
 * In passphrase mode they are the word count times log2(76), plus log2(100) when a number is
 * appended, and the text plays no part.
 */
#include "ScriptedSource.h"
#include "engine/SecureGenerator.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace lunotar {
namespace {

// std::round takes halves away from zero. Eight characters from a pool of 75 give 49.8305...,
// which becomes 4983 and then 49.83, the value written in the table.
double roundedToHundredths(double bits) {
    return std::round(bits * 100.0) / 100.0;
}

// Sets just the four groups, so the mode, the length and the look-alike filter keep their
// defaults.
GeneratorSettings passwordGroups(bool lowercase, bool uppercase, bool numbers, bool symbols) {
    GeneratorSettings settings;
    settings.lowercase = lowercase;
    settings.uppercase = uppercase;
    settings.numbers = numbers;
    settings.symbols = symbols;
    return settings;
}

GeneratorSettings phrase(std::int64_t words, bool number) {
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase;
    settings.wordCount = words;
    settings.appendNumber = number;
    return settings;
}

struct ReferenceCase {
    const char* name;
    GeneratorSettings settings;
    std::string text;
    // Rounded to two decimals, so an estimate has to be rounded the same way before it is
    // compared.
    double bits;
    PasswordStrength strength;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }
};

class ReferenceEstimate : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceEstimate, MatchesToTwoDecimalsAndRates) {
    const ReferenceCase& c = GetParam();
    const double bits =
        SecureGenerator(testing::ScriptedSource{}.source()).estimatedEntropy(c.text, c.settings);
    EXPECT_DOUBLE_EQ(roundedToHundredths(bits), c.bits);
    // The rating is taken from the unrounded estimate, so that rounding cannot lift a value over a
    // step.
    EXPECT_EQ(SecureGenerator::strength(bits), c.strength);
}

// allGroups has a pool of 26 + 26 + 10 + 13 = 75 characters, digitsOnly one of 10. The look-alike
// filter is on by default in both, yet the estimate counts the full groups: 8 digits give 8 *
// log2(10) = 26.58, not 8 * log2(8) = 24.
const GeneratorSettings allGroups = passwordGroups(true, true, true, true);
const GeneratorSettings digitsOnly = passwordGroups(false, false, true, false);

// The settings keep length 20 throughout: only the text's length counts.
INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceEstimate,
    ::testing::Values(
        ReferenceCase{"password8", allGroups, "Ab3!xYz9", 49.83, PasswordStrength::fair},
        ReferenceCase{"password10", allGroups, std::string(10, 'x'), 62.29, PasswordStrength::fair},
        ReferenceCase{"password11", allGroups, std::string(11, 'x'), 68.52, PasswordStrength::good},
        ReferenceCase{"password15", allGroups, std::string(15, 'x'), 93.43,
                      PasswordStrength::strong},
        ReferenceCase{"password20", allGroups, std::string(20, 'x'), 124.58,
                      PasswordStrength::strong},
        ReferenceCase{"digits8", digitsOnly, "23456789", 26.58, PasswordStrength::weak},
        ReferenceCase{"phrase3", phrase(3, true), "abend-anker-apfel-7", 25.39,
                      PasswordStrength::weak},
        ReferenceCase{"phrase5", phrase(5, true), "", 37.88, PasswordStrength::weak},
        ReferenceCase{"phrase7", phrase(7, true), "", 50.38, PasswordStrength::fair},
        ReferenceCase{"phrase8", phrase(8, true), "", 56.63, PasswordStrength::fair},
        ReferenceCase{"phrase8NoNumber", phrase(8, false), "", 49.98, PasswordStrength::fair},
        ReferenceCase{"phrase10", phrase(10, true), "", 69.12, PasswordStrength::good}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) {
        // GoogleTest builds the test's name from this, so a row's name must be unique in its table
        // and hold only letters, digits and underscores.
        return std::string(info.param.name);
    });

struct EstimateCase {
    const char* name;
    GeneratorSettings settings;
    std::string text;
    double bits;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the settings by value, so the shared constants stay as they are. `change` is a plain
// function pointer, which a lambda converts to only if it captures nothing.
GeneratorSettings with(GeneratorSettings settings, void (*change)(GeneratorSettings&)) {
    change(settings);
    return settings;
}

class EntropyEdgeCase : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EntropyEdgeCase, FollowsTheSettingsNotTheText) {
    const EstimateCase& c = GetParam();
    const double bits =
        SecureGenerator(testing::ScriptedSource{}.source()).estimatedEntropy(c.text, c.settings);
    // The tolerance absorbs floating-point differences between the estimate and the formulas in
    // the table, yet is far smaller than the share of one character or word.
    EXPECT_NEAR(bits, c.bits, 1e-9);
}

// The mode in the settings decides how a text is judged: the 13 characters of "abend-anker-7"
// count as a password with 13 * log2(75) bits, while "Ab3!xYz9" under five-word settings counts as
// 5 * log2(76) + log2(100). With no group chosen the result is 0 rather than a logarithm of an
// empty pool, and zero words still leave the 6.64 bits of the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntropyEdgeCase,
    ::testing::Values(
        EstimateCase{"noGroupsIsZero", passwordGroups(false, false, false, false), "abcdef", 0.0},
        EstimateCase{"emptyTextIsZero", allGroups, "", 0.0},
        EstimateCase{"digitsTwelve", digitsOnly, "234567892345", 12 * std::log2(10.0)},
        EstimateCase{"filterDoesNotShrinkThePool",
                     with(digitsOnly, [](GeneratorSettings& s) { s.avoidAmbiguous = false; }),
                     "234567892345", 12 * std::log2(10.0)},
        EstimateCase{"requirementChangesNothing",
                     with(allGroups, [](GeneratorSettings& s) { s.requireEveryGroup = false; }),
                     "abc", 3 * std::log2(75.0)},
        EstimateCase{"lowercaseAndSymbols", passwordGroups(true, false, false, true), "abcdefghij",
                     10 * std::log2(39.0)},
        EstimateCase{"uppercaseOnly", passwordGroups(false, true, false, false), "ABCD",
                     4 * std::log2(26.0)},
        EstimateCase{"passphraseTextByPasswordRule", allGroups, "abend-anker-7",
                     13 * std::log2(75.0)},
        EstimateCase{"passwordTextByPassphraseRule", phrase(5, true), "Ab3!xYz9",
                     5 * std::log2(76.0) + std::log2(100.0)},
        // Counted in user-perceived characters: e with a combining accent, a
        // family joined by ZWJ, and a flag are three.
        EstimateCase{"graphemesNotBytes", allGroups,
                     "e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA",
                     3 * std::log2(75.0)},
        EstimateCase{"zeroWordsWithNumber", phrase(0, true), "", std::log2(100.0)},
        EstimateCase{"zeroWordsWithoutNumber", phrase(0, false), "x", 0.0},
        EstimateCase{"capitalsAndSeparatorAddNothing",
                     with(phrase(4, false),
                          [](GeneratorSettings& s) {
                              // Both are fixed by the settings rather than drawn, so four words
                              // stay at 4 * log2(76), about 24.99 bits.
                              s.capitalizeWords = true;
                              s.separator = ":::";
                          }),
                     "", 4 * std::log2(76.0)}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) {
        return std::string(info.param.name);
    });

struct StrengthCase {
    double bits;
    PasswordStrength strength;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const StrengthCase& c, std::ostream* os) { *os << c.bits << " bits"; }
};

class StrengthRating : public ::testing::TestWithParam<StrengthCase> {};

// The limits 45, 65 and 90 each start the next step: 44.999 is weak and 45 is fair. A negative
// value also counts as weak.
TEST_P(StrengthRating, BoundariesBelongToTheUpperStep) {
    EXPECT_EQ(SecureGenerator::strength(GetParam().bits), GetParam().strength)
        << GetParam().bits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Boundaries, StrengthRating,
                         ::testing::Values(StrengthCase{0, PasswordStrength::weak},
                                           StrengthCase{-1, PasswordStrength::weak},
                                           StrengthCase{44.999, PasswordStrength::weak},
                                           StrengthCase{45, PasswordStrength::fair},
                                           StrengthCase{64.999, PasswordStrength::fair},
                                           StrengthCase{65, PasswordStrength::good},
                                           StrengthCase{89.999, PasswordStrength::good},
                                           StrengthCase{90, PasswordStrength::strong},
                                           StrengthCase{1000, PasswordStrength::strong}));

struct StrengthText {
    PasswordStrength strength;
    std::string_view title;
    std::string_view systemImage;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const StrengthText& c, std::ostream* os) { *os << c.title; }
};

class StrengthTexts : public ::testing::TestWithParam<StrengthText> {};

// The texts are compared by content, so a changed title or icon name has to be changed in the
// table too.
TEST_P(StrengthTexts, HaveTitleAndIcon) {
    EXPECT_EQ(title(GetParam().strength), GetParam().title);
    EXPECT_EQ(systemImage(GetParam().strength), GetParam().systemImage);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StrengthTexts,
    ::testing::Values(StrengthText{PasswordStrength::weak, "Schwach", "shield.slash"},
                      StrengthText{PasswordStrength::fair, "Mittel", "shield.lefthalf.filled"},
                      StrengthText{PasswordStrength::good, "Gut", "shield"},
                      StrengthText{PasswordStrength::strong, "Stark", "checkmark.shield.fill"}));

struct EntropyWords {
    double bits;
    std::string_view text;

    friend void PrintTo(const EntropyWords& c, std::ostream* os) { *os << c.bits << " bits"; }
};

class EntropyTexts : public ::testing::TestWithParam<EntropyWords> {};

// The window and the command line both show this text.
TEST_P(EntropyTexts, WholeBitsCutNeverRounded) {
    // Cutting keeps the shown figure from exceeding the estimate: 71.9 bits gives 71, where
    // rounding would give 72.
    EXPECT_EQ(entropyText(GetParam().bits), GetParam().text);
}

// 1234.99 also pins that no thousands separator is put in, and 128.0 that a whole number shows no
// decimals.
INSTANTIATE_TEST_SUITE_P(Estimates, EntropyTexts,
                         ::testing::Values(EntropyWords{71.9, "ca. 71 Bit"},
                                           EntropyWords{0, "ca. 0 Bit"},
                                           EntropyWords{128.0, "ca. 128 Bit"},
                                           EntropyWords{1234.99, "ca. 1234 Bit"},
                                           EntropyWords{62.29, "ca. 62 Bit"}));

} // namespace
} // namespace lunotar
