/*
 * Pins the raw texts of the generator modes, the default settings and the equality of settings.
 * Mode texts are checked in both directions, from text to mode through a table and back again
 * through a round trip. Equality is checked by changing one field at a time in a default value, so
 * a field that the comparison leaves out makes its own row fail.
 */
#include "engine/GeneratorSettings.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace lunotar {
namespace {

struct ModeText {
    std::string_view text;
    // Empty means that the text must be refused.
    std::optional<GeneratorMode> mode;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const ModeText& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class GeneratorModeFromText : public ::testing::TestWithParam<ModeText> {};

TEST_P(GeneratorModeFromText, MatchesOnlyTheExactRawValue) {
    EXPECT_EQ(generatorModeFromRawValue(GetParam().text), GetParam().mode);
}

// Besides the two accepted texts, the rows vary them by case, a blank at either end or a missing
// letter. "password" is the enumerator's name, which is not its raw value.
INSTANTIATE_TEST_SUITE_P(
    Texts, GeneratorModeFromText,
    ::testing::Values(ModeText{"Passwort", GeneratorMode::password},
                      ModeText{"Passphrase", GeneratorMode::passphrase},
                      ModeText{"passwort", std::nullopt}, ModeText{"passphrase", std::nullopt},
                      ModeText{"PASSWORT", std::nullopt}, ModeText{"Passwort ", std::nullopt},
                      ModeText{"Passphrase ", std::nullopt}, ModeText{" Passwort", std::nullopt},
                      ModeText{"Passwor", std::nullopt}, ModeText{"", std::nullopt},
                      ModeText{"password", std::nullopt}));

TEST(GeneratorMode, RawValuesRoundTripInDeclarationOrder) {
    // ASSERT ends the test here on a wrong size, before the two elements are read.
    ASSERT_EQ(allGeneratorModes.size(), 2u);
    EXPECT_EQ(allGeneratorModes[0], GeneratorMode::password);
    EXPECT_EQ(allGeneratorModes[1], GeneratorMode::passphrase);
    EXPECT_EQ(rawValue(GeneratorMode::password), "Passwort");
    EXPECT_EQ(rawValue(GeneratorMode::passphrase), "Passphrase");
    for (GeneratorMode mode : allGeneratorModes) {
        // The two conversions must be changed together when a mode is added or renamed, or this
        // fails.
        EXPECT_EQ(generatorModeFromRawValue(rawValue(mode)), mode);
    }
}

TEST(GeneratorSettings, DefaultsAreTheDocumentedOnes) {
    const GeneratorSettings settings;
    EXPECT_EQ(settings.mode, GeneratorMode::password);
    EXPECT_EQ(settings.length, 20);
    EXPECT_TRUE(settings.lowercase);
    EXPECT_TRUE(settings.uppercase);
    EXPECT_TRUE(settings.numbers);
    EXPECT_TRUE(settings.symbols);
    EXPECT_TRUE(settings.avoidAmbiguous);
    EXPECT_TRUE(settings.requireEveryGroup);
    EXPECT_EQ(settings.wordCount, 5);
    EXPECT_EQ(settings.separator, "-");
    EXPECT_FALSE(settings.capitalizeWords);
    EXPECT_TRUE(settings.appendNumber);
    // Two values built separately must compare equal, which the equality tests below build on.
    EXPECT_EQ(settings, GeneratorSettings{});
}

struct FieldChange {
    // Serves as both the printed label and the test name, so it must be unique in the table.
    const char* field;
    void (*change)(GeneratorSettings&);

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const FieldChange& c, std::ostream* os) { *os << c.field; }
};

class GeneratorSettingsEquality : public ::testing::TestWithParam<FieldChange> {};

TEST_P(GeneratorSettingsEquality, ChangingOneFieldMakesValuesUnequal) {
    GeneratorSettings changed;
    GetParam().change(changed);
    // Both operators are called explicitly, so that == and != are each shown to notice the change.
    EXPECT_FALSE(changed == GeneratorSettings{});
    EXPECT_TRUE(changed != GeneratorSettings{});
    const GeneratorSettings copy = changed;
    EXPECT_EQ(copy, changed);
}

// Every row has to set a value other than the default, such as 21 for a length of 20. The
// separator has three rows, so that different text, empty text and a longer text with the same
// start are all told apart. A new field needs a row of its own to be covered.
INSTANTIATE_TEST_SUITE_P(
    EveryField, GeneratorSettingsEquality,
    ::testing::Values(
        FieldChange{"mode", [](GeneratorSettings& s) { s.mode = GeneratorMode::passphrase; }},
        FieldChange{"length", [](GeneratorSettings& s) { s.length = 21; }},
        FieldChange{"lowercase", [](GeneratorSettings& s) { s.lowercase = false; }},
        FieldChange{"uppercase", [](GeneratorSettings& s) { s.uppercase = false; }},
        FieldChange{"numbers", [](GeneratorSettings& s) { s.numbers = false; }},
        FieldChange{"symbols", [](GeneratorSettings& s) { s.symbols = false; }},
        FieldChange{"avoidAmbiguous", [](GeneratorSettings& s) { s.avoidAmbiguous = false; }},
        FieldChange{"requireEveryGroup", [](GeneratorSettings& s) { s.requireEveryGroup = false; }},
        FieldChange{"wordCount", [](GeneratorSettings& s) { s.wordCount = 6; }},
        FieldChange{"separator", [](GeneratorSettings& s) { s.separator = "_"; }},
        FieldChange{"separatorEmpty", [](GeneratorSettings& s) { s.separator.clear(); }},
        FieldChange{"separatorLonger", [](GeneratorSettings& s) { s.separator = "--"; }},
        FieldChange{"capitalizeWords", [](GeneratorSettings& s) { s.capitalizeWords = true; }},
        FieldChange{"appendNumber", [](GeneratorSettings& s) { s.appendNumber = false; }}),
    [](const ::testing::TestParamInfo<FieldChange>& info) {
        return std::string(info.param.field);
    });

} // namespace
} // namespace lunotar
