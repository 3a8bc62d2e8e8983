#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lunotar::cli {

inline constexpr std::string_view programName = "lunotar-cli";

enum class OptionId {
    count,
    entropy,
    help,
    version,
    length,
    noLowercase,
    noUppercase,
    noNumbers,
    noSymbols,
    allowSimilar,
    noEveryGroup,
    passphrase,
    words,
    separator,
    capitalize,
    noNumber,
};

// The headings of --help, in their order.
enum class OptionGroup { general, passwords, passphrases };

struct NumberRange {
    std::int64_t minimum;
    std::int64_t maximum;
};

inline constexpr std::int64_t defaultCount = 1;

// One option of lunotar-cli: what the parser accepts, what --help says and
// what the bash completion offers all come from its row.
struct OptionEntry {
    OptionId id;
    std::string_view longName;
    char shortName;             // '\0': long form only
    std::string_view valueName; // as --help names the value; empty: takes none
    std::optional<NumberRange> range;
    OptionGroup group;
    std::string_view help;
    // The default as --help states it; null where there is none to state.
    std::string (*defaultText)();

    constexpr bool takesValue() const { return !valueName.empty(); }
};

// „text“, as every message and the help quote a value.
std::string quoted(std::string_view text);
// "1 bis 100"
std::string rangeText(const NumberRange& range);

// Every option, in the order --help lists them.
std::span<const OptionEntry> options();

std::string helpText();

// The bash completion script: `script` with @VALUE_OPTIONS@ replaced by the
// options that take a value ("--count | ... | -n"), as a case pattern, and
// @OPTIONS@ by all of them, as the words to offer.
std::string bashCompletion(std::string_view script);

} // namespace lunotar::cli
