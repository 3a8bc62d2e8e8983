#pragma once

// The building blocks of SecureGenerator, kept out of its public header so that
// callers see only generate(); the tests use them to check rejection sampling,
// the shuffle and each generator with scripted random sources.

#include "engine/GeneratorSettings.h"
#include "engine/SecureGenerator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>

namespace lunotar::detail {

// A uniform index in [0, upperBound) from one or more 8-byte draws, by rejection
// sampling so that no index is favoured. upperBound must be positive: a bound of
// 0 or less is a programming error and aborts before any byte is drawn. A failing
// source throws GeneratorError::randomFailure with the source's status, no retry.
std::int64_t secureIndex(const RandomSource& source, std::int64_t upperBound);

// One element of a non-empty range, every position equally likely (one draw).
template <std::ranges::random_access_range Range>
std::ranges::range_value_t<Range> pick(const RandomSource& source, const Range& from) {
    return std::ranges::begin(from)[secureIndex(source, std::ranges::ssize(from))];
}

// Fisher-Yates from the end: n - 1 draws with bounds n, n - 1, ..., 2 for n >= 2
// elements, none for fewer. A failing draw leaves the range partly shuffled.
template <std::ranges::random_access_range Range>
void secureShuffle(const RandomSource& source, Range&& items) {
    auto first = std::ranges::begin(items);
    for (std::int64_t i = std::ranges::ssize(items) - 1; i >= 1; --i) {
        const std::int64_t j = secureIndex(source, i + 1);
        std::ranges::iter_swap(first + i, first + j);
    }
}

// A character group with or without its look-alike characters. Fixed capacity, so
// that both variants of every group are computed at compile time.
struct CharacterGroup {
    std::array<char, 26> characters{};
    std::size_t size = 0;

    constexpr std::string_view text() const { return {characters.data(), size}; }
};

constexpr CharacterGroup makeCharacterGroup(std::string_view all, bool avoidAmbiguous) {
    CharacterGroup group;
    for (char c : all) {
        if (!avoidAmbiguous || !SecureGenerator::isAmbiguous(c)) {
            group.characters[group.size++] = c;
        }
    }
    return group;
}

// Indexed [avoidAmbiguous][group], the groups in the order in which they are
// collected, guaranteed and joined into the pool.
inline constexpr std::size_t groupCount = 4;
inline constexpr std::array<std::array<CharacterGroup, groupCount>, 2> characterGroups{{
    {makeCharacterGroup(SecureGenerator::lowercase, false),
     makeCharacterGroup(SecureGenerator::uppercase, false),
     makeCharacterGroup(SecureGenerator::numbers, false),
     makeCharacterGroup(SecureGenerator::symbols, false)},
    {makeCharacterGroup(SecureGenerator::lowercase, true),
     makeCharacterGroup(SecureGenerator::uppercase, true),
     makeCharacterGroup(SecureGenerator::numbers, true),
     makeCharacterGroup(SecureGenerator::symbols, true)},
}};

inline constexpr std::size_t maximumPoolSize =
    SecureGenerator::lowercase.size() + SecureGenerator::uppercase.size() +
    SecureGenerator::numbers.size() + SecureGenerator::symbols.size();

// Reads length, the four group flags, avoidAmbiguous and requireEveryGroup.
// Throws noCharacterSet, then lengthTooShort, before any draw; randomFailure
// from a draw.
std::string password(const RandomSource& source, const GeneratorSettings& settings);

// Reads wordCount, separator, capitalizeWords and appendNumber; throws only
// randomFailure. A negative wordCount is outside the contract: it yields the
// empty text without drawing.
std::string passphrase(const RandomSource& source, const GeneratorSettings& settings);

} // namespace lunotar::detail
