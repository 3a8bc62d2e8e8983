#include "ScriptedSource.h"
#include "engine/GeneratorInternals.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace lunotar {
namespace {

using testing::ScriptedSource;

GeneratorSettings passwordSettings(std::int64_t length) {
    GeneratorSettings settings;
    settings.length = length;
    return settings;
}

GeneratorSettings withGroups(GeneratorSettings settings, bool lowercase, bool uppercase,
                             bool numbers, bool symbols) {
    settings.lowercase = lowercase;
    settings.uppercase = uppercase;
    settings.numbers = numbers;
    settings.symbols = symbols;
    return settings;
}

template <typename Call>
GeneratorError expectError(Call call) {
    try {
        call();
    } catch (const GeneratorError& error) {
        return error;
    }
    ADD_FAILURE() << "no GeneratorError";
    return GeneratorError::noCharacterSet();
}

TEST(GeneratorErrorMessages, AreTheUserFacingTexts) {
    EXPECT_EQ(GeneratorError::noCharacterSet().errorDescription(),
              "Bitte mindestens eine Zeichengruppe aktivieren.");
    EXPECT_EQ(GeneratorError::lengthTooShort(4).errorDescription(),
              "Die Länge muss mindestens 4 betragen, damit jede Gruppe vorkommen kann.");
    EXPECT_EQ(GeneratorError::lengthTooShort(12).errorDescription(),
              "Die Länge muss mindestens 12 betragen, damit jede Gruppe vorkommen kann.");
    // The status is kept for the caller but never shown.
    const GeneratorError random = GeneratorError::randomFailure(-25300);
    EXPECT_EQ(random.errorDescription(),
              "Der sichere Zufallsgenerator des Betriebssystems konnte nicht verwendet werden.");
    EXPECT_EQ(random.status(), -25300);
    EXPECT_STREQ(random.what(), random.errorDescription().c_str());
}

struct NoGroupCase {
    std::int64_t length;
    bool requireEveryGroup;
    bool avoidAmbiguous;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const NoGroupCase& c, std::ostream* os) {
        *os << "length " << c.length << (c.requireEveryGroup ? ", every group" : "")
            << (c.avoidAmbiguous ? ", no look-alikes" : "");
    }
};

class PasswordWithoutGroups : public ::testing::TestWithParam<NoGroupCase> {};

TEST_P(PasswordWithoutGroups, FailsWithNoCharacterSetBeforeAnyDraw) {
    GeneratorSettings settings =
        withGroups(passwordSettings(GetParam().length), false, false, false, false);
    settings.requireEveryGroup = GetParam().requireEveryGroup;
    settings.avoidAmbiguous = GetParam().avoidAmbiguous;
    const ScriptedSource scripted;
    const GeneratorError error = expectError([&] { scripted.generator().generate(settings); });
    EXPECT_EQ(error.kind(), GeneratorError::Kind::noCharacterSet);
    EXPECT_EQ(error.errorDescription(), "Bitte mindestens eine Zeichengruppe aktivieren.");
    EXPECT_EQ(scripted.calls(), 0);
}

// Lengths 0 and below would also be too short for any group: the empty
// selection is reported first.
INSTANTIATE_TEST_SUITE_P(Lengths, PasswordWithoutGroups,
                         ::testing::Values(NoGroupCase{20, true, true},
                                           NoGroupCase{20, false, true}, NoGroupCase{0, true, true},
                                           NoGroupCase{0, false, false},
                                           NoGroupCase{-1, true, false}, NoGroupCase{1, true, true},
                                           NoGroupCase{64, false, false}));

struct TooShortCase {
    const char* name;
    GeneratorSettings settings;
    std::int64_t activeGroups;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const TooShortCase& c, std::ostream* os) { *os << c.name; }
};

class PasswordTooShort : public ::testing::TestWithParam<TooShortCase> {};

TEST_P(PasswordTooShort, FailsWithTheActiveGroupCountBeforeAnyDraw) {
    const ScriptedSource scripted;
    const GeneratorError error =
        expectError([&] { scripted.generator().generate(GetParam().settings); });
    EXPECT_EQ(error.kind(), GeneratorError::Kind::lengthTooShort);
    EXPECT_EQ(error.activeGroups(), GetParam().activeGroups);
    EXPECT_EQ(error.errorDescription(), "Die Länge muss mindestens " +
                                            std::to_string(GetParam().activeGroups) +
                                            " betragen, damit jede Gruppe vorkommen kann.");
    EXPECT_EQ(scripted.calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PasswordTooShort,
    ::testing::Values(TooShortCase{"fourGroupsLengthThree", passwordSettings(3), 4},
                      TooShortCase{"fourGroupsLengthZero", passwordSettings(0), 4},
                      TooShortCase{"fourGroupsNegative", passwordSettings(-7), 4},
                      TooShortCase{"twoGroupsLengthOne",
                                   withGroups(passwordSettings(1), true, false, true, false), 2},
                      TooShortCase{"oneGroupLengthZero",
                                   withGroups(passwordSettings(0), false, false, false, true), 1},
                      TooShortCase{"threeGroupsLengthTwo",
                                   withGroups(passwordSettings(2), false, true, true, true), 3}),
    [](const ::testing::TestParamInfo<TooShortCase>& info) {
        return std::string(info.param.name);
    });

TEST(PasswordLength, EnoughForEveryGroupOrNoRequirementIsNoError) {
    // Exactly as long as there are groups: allowed.
    const ScriptedSource exact{0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(exact.generator().generate(passwordSettings(4)).size(), 4u);
    GeneratorSettings free = passwordSettings(0);
    free.requireEveryGroup = false;
    for (const std::int64_t length : {0, -1, -1000}) {
        free.length = length;
        const ScriptedSource none;
        EXPECT_EQ(none.generator().generate(free), "");
        EXPECT_EQ(none.calls(), 0);
    }
}

struct ExactCase {
    const char* name;
    GeneratorSettings settings;
    std::vector<std::uint64_t> draws;
    std::string expected;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }
};

GeneratorSettings noAmbiguityFilter(GeneratorSettings settings) {
    settings.avoidAmbiguous = false;
    return settings;
}

GeneratorSettings noRequirement(GeneratorSettings settings) {
    settings.requireEveryGroup = false;
    return settings;
}

class ExactPassword : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactPassword, FollowsTheScriptedDraws) {
    const ExactCase& c = GetParam();
    const ScriptedSource scripted(c.draws);
    EXPECT_EQ(detail::password(scripted.source(), c.settings), c.expected);
    EXPECT_EQ(scripted.remaining(), 0u) << "every scripted draw is used";
    // generate() in password mode is exactly password().
    const ScriptedSource again(c.draws);
    EXPECT_EQ(again.generator().generate(c.settings), c.expected);
}

// Filtered groups: small letters a-k m n p-z (24), capitals A-H J-N P-Z (24),
// digits 2-9 (8), all 13 symbols; the pool is their join (69). Unfiltered, the
// pool has 75: a-z 0-25, A-Z 26-51, 0-9 52-61, symbols 62-74.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ExactPassword,
    ::testing::Values(
        // Guaranteed h (7), G (30 % 24), 5 (3), ~ (12); pool 4 (50), % (129 % 69 = 60);
        // shuffle bounds 6..2 with j = 0, 2, 3, 1, 1.
        ExactCase{
            "defaultsSix", passwordSettings(6), {7, 30, 3, 12, 50, 129, 0, 7, 3, 4, 1}, "%4G~5h"},
        // a A 2 !, then bounds 4, 3, 2 with j = 1, 1, 1.
        ExactCase{"everyGroupOnce", passwordSettings(4), {0, 0, 0, 0, 1, 1, 1}, "a2!A"},
        // Pool of 36 without filter or guarantee: 9 (35), a (0), 1 (63 % 36 = 27).
        ExactCase{"poolOnlyUnfiltered",
                  noRequirement(noAmbiguityFilter(withGroups(passwordSettings(3), true, false, true,
                                                             false))),
                  {35, 0, 63, 2, 0},
                  "a91"},
        // Unfiltered groups keep the look-alikes: l (11), O (14), 1 (1), & (18 % 13);
        // pool ! (62); the shuffle leaves the order.
        ExactCase{"unfilteredKeepsLookAlikes",
                  noAmbiguityFilter(passwordSettings(5)),
                  {11, 14, 1, 18, 62, 4, 3, 2, 1},
                  "lO1&!"},
        // J is the ninth capital once I is gone.
        ExactCase{"capitalsAndSymbols",
                  withGroups(passwordSettings(2), false, true, false, true),
                  {8, 0, 0},
                  "!J"},
        ExactCase{"digitsOnlyFiltered",
                  withGroups(passwordSettings(3), false, false, true, false),
                  {0, 7, 7 + 8, 2, 0},
                  "929"},
        ExactCase{"oneCharacterNoShuffle", noRequirement(passwordSettings(1)), {68}, "~"},
        ExactCase{"oneGroupOneCharacter",
                  noAmbiguityFilter(withGroups(passwordSettings(1), false, false, true, false)),
                  {9},
                  "9"}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

struct DrawCountCase {
    GeneratorSettings settings;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const DrawCountCase& c, std::ostream* os) {
        *os << "length " << c.settings.length;
    }
};

class PasswordDrawCount : public ::testing::TestWithParam<DrawCountCase> {};

// g guaranteed draws, n - g pool draws, n - 1 shuffle draws: 2n - 1 whatever g is.
TEST_P(PasswordDrawCount, IsTwiceTheLengthLessOne) {
    const GeneratorSettings& settings = GetParam().settings;
    const ScriptedSource zeros(std::vector<std::uint64_t>(200, 0));
    const std::string password = zeros.generator().generate(settings);
    EXPECT_EQ(static_cast<std::int64_t>(password.size()), settings.length);
    EXPECT_EQ(zeros.calls(), 2 * settings.length - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PasswordDrawCount,
    ::testing::Values(DrawCountCase{noRequirement(passwordSettings(1))},
                      DrawCountCase{passwordSettings(4)}, DrawCountCase{passwordSettings(10)},
                      DrawCountCase{passwordSettings(64)},
                      DrawCountCase{noRequirement(passwordSettings(2))},
                      DrawCountCase{noRequirement(passwordSettings(20))},
                      DrawCountCase{withGroups(passwordSettings(8), true, false, false, true)},
                      DrawCountCase{noAmbiguityFilter(passwordSettings(33))}));

TEST(PasswordDrawCount, AllZeroDrawsGiveTheFirstCharacters) {
    // Every pick takes position 0, and swapping each position with the front
    // rotates the drawn a A 2 ! a a left by one.
    const ScriptedSource zeros(std::vector<std::uint64_t>(11, 0));
    EXPECT_EQ(zeros.generator().generate(passwordSettings(6)), "A2!aaa");
}

class PasswordRandomFailure : public ::testing::TestWithParam<std::int64_t> {};

// Failing at a guarantee, a pool draw or inside the shuffle: the status comes
// through unchanged and nothing is drawn after the failure.
TEST_P(PasswordRandomFailure, EndsAtTheFailingDraw) {
    const std::int64_t successfulDraws = GetParam();
    ScriptedSource scripted(
        std::vector<std::uint64_t>(static_cast<std::size_t>(successfulDraws), 0));
    scripted.failAfterScript(-25300);
    const GeneratorError error =
        expectError([&] { scripted.generator().generate(passwordSettings(8)); });
    EXPECT_EQ(error.kind(), GeneratorError::Kind::randomFailure);
    EXPECT_EQ(error.status(), -25300);
    EXPECT_EQ(scripted.calls(), successfulDraws + 1);
}

// Length 8: draws 0-3 guarantees, 4-7 pool, 8-14 shuffle.
INSTANTIATE_TEST_SUITE_P(Positions, PasswordRandomFailure, ::testing::Values(0, 3, 4, 7, 8, 14));

} // namespace
} // namespace lunotar
