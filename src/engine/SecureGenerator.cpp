#include "engine/SecureGenerator.h"

#include "engine/GeneratorInternals.h"
#include "engine/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <utility>

namespace lunotar {

namespace {

std::string messageFor(GeneratorError::Kind kind, std::int64_t activeGroups) {
    switch (kind) {
    case GeneratorError::Kind::lengthTooShort:
        // std::to_string ignores the locale, so the count never gains separators.
        return "Die Länge muss mindestens " + std::to_string(activeGroups) +
               " betragen, damit jede Gruppe vorkommen kann.";
    case GeneratorError::Kind::randomFailure:
        return "Der sichere Zufallsgenerator des Betriebssystems konnte nicht verwendet werden.";
    case GeneratorError::Kind::noCharacterSet:
        return "Bitte mindestens eine Zeichengruppe aktivieren.";
    }
    std::abort();
}

} // namespace

GeneratorError::GeneratorError(Kind kind, std::int64_t activeGroups, std::int32_t status)
    : m_kind(kind)
    , m_activeGroups(activeGroups)
    , m_status(status)
    , m_message(messageFor(kind, activeGroups)) {}

GeneratorError GeneratorError::lengthTooShort(std::int64_t activeGroups) {
    return {Kind::lengthTooShort, activeGroups, 0};
}

GeneratorError GeneratorError::randomFailure(std::int32_t status) {
    return {Kind::randomFailure, 0, status};
}

GeneratorError GeneratorError::noCharacterSet() {
    return {Kind::noCharacterSet, 0, 0};
}

namespace detail {

std::int64_t secureIndex(const RandomSource& source, std::int64_t upperBound) {
    if (upperBound <= 0) {
        // A contract violation, not a user-visible failure: no caller passes
        // such a bound, and no random byte may be spent on it.
        std::abort();
    }
    const auto bound = static_cast<std::uint64_t>(upperBound);
    constexpr std::uint64_t allBits = std::numeric_limits<std::uint64_t>::max();
    // The largest multiple of bound not above allBits: values below it fall into
    // complete runs of bound values, so v % bound is uniform over them.
    const std::uint64_t limit = allBits - allBits % bound;
    std::uint64_t value = 0;
    for (;;) {
        if (const std::int32_t status = source(&value, sizeof value); status != 0) {
            throw GeneratorError::randomFailure(status);
        }
        if (value < limit) {
            return static_cast<std::int64_t>(value % bound);
        }
    }
}

namespace {

// The groups a password draws from after filtering, and the pool they join into.
struct CharacterSelection {
    std::array<std::string_view, groupCount> groups{};
    std::size_t groupsUsed = 0;
    std::array<char, maximumPoolSize> poolStorage{};
    std::size_t poolSize = 0;

    std::span<const std::string_view> activeGroups() const { return {groups.data(), groupsUsed}; }
    std::string_view pool() const { return {poolStorage.data(), poolSize}; }
};

CharacterSelection selectCharacters(const GeneratorSettings& settings) {
    const auto& filtered = characterGroups[settings.avoidAmbiguous ? 1 : 0];
    const std::array<bool, groupCount> wanted{settings.lowercase, settings.uppercase,
                                              settings.numbers, settings.symbols};
    CharacterSelection selection;
    for (std::size_t i = 0; i < groupCount; ++i) {
        const std::string_view group = filtered[i].text();
        if (!wanted[i] || group.empty()) {
            continue;
        }
        selection.groups[selection.groupsUsed++] = group;
        std::ranges::copy(group, selection.poolStorage.begin() +
                                     static_cast<std::ptrdiff_t>(selection.poolSize));
        selection.poolSize += group.size();
    }
    return selection;
}

} // namespace

std::string password(const RandomSource& source, const GeneratorSettings& settings) {
    const CharacterSelection selection = selectCharacters(settings);
    const auto groupsUsed = static_cast<std::int64_t>(selection.groupsUsed);
    if (groupsUsed == 0) {
        throw GeneratorError::noCharacterSet();
    }
    if (settings.requireEveryGroup && settings.length < groupsUsed) {
        throw GeneratorError::lengthTooShort(groupsUsed);
    }
    if (settings.length <= 0) {
        return {};
    }

    std::string result;
    result.reserve(static_cast<std::size_t>(settings.length));
    if (settings.requireEveryGroup) {
        for (const std::string_view group : selection.activeGroups()) {
            result.push_back(pick(source, group));
        }
    }
    while (std::cmp_less(result.size(), settings.length)) {
        result.push_back(pick(source, selection.pool()));
    }
    // The guaranteed characters were drawn first; without the shuffle they would
    // always lead the password.
    secureShuffle(source, result);
    return result;
}

std::string passphrase(const RandomSource& source, const GeneratorSettings& settings) {
    std::string result;
    if (settings.wordCount < 0) {
        return result;
    }
    // One allocation for the whole phrase: its words, its separators and the
    // number fit in this, whichever words come.
    constexpr std::size_t longestWord =
        std::ranges::max(SecureGenerator::words, {}, &std::string_view::size).size();
    result.reserve(static_cast<std::size_t>(settings.wordCount + 1) *
                       (longestWord + settings.separator.size()) +
                   2);
    for (std::int64_t i = 0; i < settings.wordCount; ++i) {
        const std::string_view word = pick(source, SecureGenerator::words);
        if (i > 0) {
            result += settings.separator;
        }
        const std::size_t start = result.size();
        result += word;
        // The list is lower-case ASCII, so capitalising is a shift of the first letter.
        if (settings.capitalizeWords && result[start] >= 'a' && result[start] <= 'z') {
            result[start] = static_cast<char>(result[start] - 'a' + 'A');
        }
    }
    if (settings.appendNumber) {
        const std::int64_t number = secureIndex(source, 100);
        result += settings.separator;
        if (number >= 10) {
            result += static_cast<char>('0' + number / 10);
        }
        result += static_cast<char>('0' + number % 10);
    }
    return result;
}

} // namespace detail

SecureGenerator::SecureGenerator(RandomSource source)
    : m_source(std::move(source)) {}

std::string SecureGenerator::generate(const GeneratorSettings& settings) const {
    if (settings.mode == GeneratorMode::passphrase) {
        return detail::passphrase(m_source, settings);
    }
    return detail::password(m_source, settings);
}

double SecureGenerator::estimatedEntropy(std::string_view text, const GeneratorSettings& settings) {
    if (settings.mode == GeneratorMode::passphrase) {
        double bits =
            static_cast<double>(settings.wordCount) * std::log2(static_cast<double>(words.size()));
        if (settings.appendNumber) {
            bits += std::log2(100.0);
        }
        return bits;
    }
    // The full groups, also under avoidAmbiguous: the estimate is meant to be a
    // simple rule the user can follow, not the exact pool size.
    std::size_t poolSize = 0;
    poolSize += settings.lowercase ? lowercase.size() : 0;
    poolSize += settings.uppercase ? uppercase.size() : 0;
    poolSize += settings.numbers ? numbers.size() : 0;
    poolSize += settings.symbols ? symbols.size() : 0;
    if (poolSize == 0) {
        return 0.0;
    }
    return static_cast<double>(graphemeCount(text)) * std::log2(static_cast<double>(poolSize));
}

PasswordStrength SecureGenerator::strength(double bits) {
    if (bits < 45) {
        return PasswordStrength::weak;
    }
    if (bits < 65) {
        return PasswordStrength::fair;
    }
    if (bits < 90) {
        return PasswordStrength::good;
    }
    return PasswordStrength::strong;
}

} // namespace lunotar
