#pragma once

#include "engine/GeneratorSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace lunotar {

// The one failure type of the generators. The German message is what the
// user sees; nothing else (no status, no reason) is ever shown.
class GeneratorError : public std::exception {
public:
    enum class Kind { lengthTooShort, randomFailure, noCharacterSet };

    static GeneratorError lengthTooShort(std::int64_t activeGroups);
    static GeneratorError randomFailure(std::int32_t status);
    static GeneratorError noCharacterSet();

    Kind kind() const noexcept { return m_kind; }
    std::int64_t activeGroups() const noexcept { return m_activeGroups; } // lengthTooShort only
    std::int32_t status() const noexcept { return m_status; }             // randomFailure only
    std::string errorDescription() const { return m_message; }            // UTF-8
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    GeneratorError(Kind kind, std::int64_t activeGroups, std::int32_t status);

    Kind m_kind;
    std::int64_t m_activeGroups = 0;
    std::int32_t m_status = 0;
    std::string m_message;
};

// Fills `count` bytes at `bytes` with cryptographically secure random bytes.
// Returns 0 on success, any other value is the source's failure status.
using RandomSource = std::function<std::int32_t(void* bytes, std::size_t count)>;

// The stateless generator. Every random decision is one fresh 8-byte draw from
// the injected source; nothing is seeded, cached or kept between calls.
class SecureGenerator {
public:
    // The program passes the operating system's source (platform/RandomSource.h),
    // tests pass scripted ones.
    explicit SecureGenerator(RandomSource source);

    // A password or a passphrase, by settings.mode. Throws GeneratorError.
    std::string generate(const GeneratorSettings& settings) const;
    // Bits of the choices the settings allow; `text` only supplies a password's length.
    static double estimatedEntropy(std::string_view text, const GeneratorSettings& settings);
    static PasswordStrength strength(double bits);

    static constexpr std::string_view lowercase = "abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view uppercase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::string_view numbers = "0123456789";
    static constexpr std::string_view symbols = "!@#$%&*+-=?_~";
    // Look-alike characters left out by avoidAmbiguous; the last four occur in no group.
    static constexpr std::string_view ambiguous = "Il1O0o|`'\"";
    static constexpr bool isAmbiguous(char c) noexcept {
        return ambiguous.find(c) != std::string_view::npos;
    }

    static constexpr std::array<std::string_view, 76> words{
        "abend",  "anker",   "apfel",   "atlas",     "bambus",  "beere",   "birke",     "blitz",
        "brise",  "bruecke", "diamant", "dohle",     "drossel", "duene",   "eiche",     "eule",
        "feder",  "felsen",  "fjord",   "flamme",    "flieder", "fluss",   "funke",     "garten",
        "glanz",  "hafen",   "hain",    "herbst",    "himmel",  "honig",   "insel",     "jasmin",
        "kiefer", "kiesel",  "klang",   "kleeblatt", "komet",   "koralle", "kristall",  "linde",
        "lotus",  "mond",    "moos",    "morgen",    "muschel", "nebel",   "nordlicht", "oase",
        "palme",  "perle",   "pfad",    "planet",    "quelle",  "regen",   "rose",      "saphir",
        "schilf", "schnee",  "segel",   "sonne",     "stern",   "strand",  "tau",       "tanne",
        "tulpe",  "ufer",    "vogel",   "wald",      "welle",   "wiese",   "wind",      "wolke",
        "zeder",  "zeit",    "zirbe",   "zitrone"};

private:
    RandomSource m_source;
};

} // namespace lunotar
