#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lunotar {

// Which generator a run uses. The raw value doubles as the display text.
enum class GeneratorMode { password, passphrase };

std::string_view rawValue(GeneratorMode mode);
// Exact, case-sensitive match of the whole text; anything else yields no mode.
std::optional<GeneratorMode> generatorModeFromRawValue(std::string_view text);

inline constexpr std::array<GeneratorMode, 2> allGeneratorModes{GeneratorMode::password,
                                                                GeneratorMode::passphrase};

// Every option of one generation run. A plain value: no ranges are enforced
// here; the settings panel offers the ranges, the generators define what
// happens outside them. Fields 2-8 drive passwords, 9-12 passphrases, and both
// sets are kept while the other mode is active.
struct GeneratorSettings {
    GeneratorMode mode = GeneratorMode::password;
    std::int64_t length = 20;
    bool lowercase = true;
    bool uppercase = true;
    bool numbers = true;
    bool symbols = true;
    bool avoidAmbiguous = true;
    bool requireEveryGroup = true;
    std::int64_t wordCount = 5;
    std::string separator = "-"; // UTF-8
    bool capitalizeWords = false;
    bool appendNumber = true;

    friend bool operator==(const GeneratorSettings&, const GeneratorSettings&) = default;
};

// The four-step rating of an entropy estimate.
enum class PasswordStrength { weak, fair, good, strong };

std::string_view title(PasswordStrength strength);       // "Schwach", "Mittel", "Gut", "Stark"
std::string_view systemImage(PasswordStrength strength); // icon name, e.g. "shield.slash"

// An estimate in words, the same in the window and on the command line:
// "ca. 71 Bit" for 71.9 bits. Whole bits, cut and never rounded up, so that
// the text never promises more than the estimate; plain digits whatever the
// locale.
std::string entropyText(double bits);

} // namespace lunotar
