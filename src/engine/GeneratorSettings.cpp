/*
 * Maps the generator modes and strength ratings to their fixed texts and words an entropy
 * estimate. The lookups by enumerator index constant tables directly, which compile-time checks on
 * the row order make possible; the way back from text to mode is a linear search.
 */
#include "engine/GeneratorSettings.h"

#include <cmath>

namespace lunotar {

namespace {

struct ModeText {
    GeneratorMode mode;
    std::string_view text;
};

constexpr std::array<ModeText, 2> modeTexts{{
    {GeneratorMode::password, "Passwort"},
    {GeneratorMode::passphrase, "Passphrase"},
}};

struct StrengthText {
    PasswordStrength strength;
    std::string_view title;
    std::string_view systemImage;
};

constexpr std::array<StrengthText, 4> strengthTexts{{
    {PasswordStrength::weak, "Schwach", "shield.slash"},
    {PasswordStrength::fair, "Mittel", "shield.lefthalf.filled"},
    {PasswordStrength::good, "Gut", "shield"},
    {PasswordStrength::strong, "Stark", "checkmark.shield.fill"},
}};

// Lookups index the tables by the enumerator's value, so every row must sit at
// the position of its enumerator.
template <typename Table>
constexpr bool rowsInDeclarationOrder(const Table& table, auto key) {
    // A blank row left by too large an array has key 0 and fails here at any later position. An
    // enumerator added without a row is not noticed, and its lookup would read past the table.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(key(table[i])) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInDeclarationOrder(modeTexts, [](const ModeText& r) { return r.mode; }));
static_assert(rowsInDeclarationOrder(strengthTexts,
                                     [](const StrengthText& r) { return r.strength; }));

constexpr const StrengthText& row(PasswordStrength strength) {
    return strengthTexts[static_cast<std::size_t>(strength)];
}

} // namespace

std::string_view rawValue(GeneratorMode mode) {
    return modeTexts[static_cast<std::size_t>(mode)].text;
}

std::optional<GeneratorMode> generatorModeFromRawValue(std::string_view text) {
    for (const ModeText& entry : modeTexts) {
        if (entry.text == text) {
            return entry.mode;
        }
    }
    return std::nullopt;
}

std::string_view title(PasswordStrength strength) {
    return row(strength).title;
}

std::string_view systemImage(PasswordStrength strength) {
    return row(strength).systemImage;
}

std::string entropyText(double bits) {
    // The estimate must be finite and fit into 64 bits, as the conversion is undefined otherwise.
    // Going through an integer also keeps decimals out of the text.
    const auto whole = static_cast<std::int64_t>(std::trunc(bits));
    return "ca. " + std::to_string(whole) + " Bit";
}

} // namespace lunotar
