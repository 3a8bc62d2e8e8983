/*
 * Checks the rules that generated passwords and passphrases keep whatever the random draws were.
 * Each test makes one generator, produces many results from one settings value, and stops at the
 * first result that breaks a rule. All but the last test also gather the characters, orders, words
 * or numbers seen on the way, and the size of that set shows at the end whether the whole range is
 * reached.
 */
#include "engine/SecureGenerator.h"
#include "platform/RandomSource.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lunotar {
namespace {

// These draw from the operating system's source. Each "every X occurs" check
// fails by chance with a probability far below 10^-20.

std::vector<std::string> split(const std::string& text, char separator) {
    // Starting with one empty part means that n separators give n + 1 parts: "a--b" becomes "a",
    // "" and "b", and empty text gives one empty part.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

bool isIn(std::string_view group, char c) {
    return group.find(c) != std::string_view::npos;
}

TEST(PasswordProperties, DefaultPasswordsHaveEveryGroupAndNoLookAlike) {
    const SecureGenerator generator(systemRandomSource());
    GeneratorSettings settings;
    std::set<char> seen;
    for (int run = 0; run < 10'000; ++run) {
        const std::string password = generator.generate(settings);
        ASSERT_EQ(password.size(), 20u);
        for (char c : password) {
            ASSERT_FALSE(SecureGenerator::isAmbiguous(c)) << password;
            seen.insert(c);
        }
        const auto has = [&](std::string_view group) {
            return std::ranges::any_of(password, [&](char c) { return isIn(group, c); });
        };
        ASSERT_TRUE(has(SecureGenerator::lowercase)) << password;
        ASSERT_TRUE(has(SecureGenerator::uppercase)) << password;
        ASSERT_TRUE(has(SecureGenerator::numbers)) << password;
        ASSERT_TRUE(has(SecureGenerator::symbols)) << password;
    }
    // The whole pool of 69 occurs, every symbol included, and nothing else.
    EXPECT_EQ(seen.size(), 69u);
    // The size alone would not say which characters were left out; this shows that the look-alike
    // filter removes no symbol.
    for (char c : SecureGenerator::symbols) {
        EXPECT_TRUE(seen.contains(c)) << c;
    }
}

TEST(PasswordProperties, ShortestPasswordWithEveryGroupHoldsOneOfEach) {
    const SecureGenerator generator(systemRandomSource());
    GeneratorSettings settings;
    // With as many characters as groups, the requirement leaves no free position, so each group
    // occurs exactly once.
    settings.length = 4;
    std::set<std::string> orders;
    for (int run = 0; run < 2'000; ++run) {
        const std::string password = generator.generate(settings);
        ASSERT_EQ(password.size(), 4u);
        std::string shape;
        for (char c : password) {
            // Reduces a password to the order of its groups, so "k7R!" becomes "lnus". Sorting a
            // copy of that shape gives "lnsu" for any password with one of each.
            shape += isIn(SecureGenerator::lowercase, c)   ? 'l'
                     : isIn(SecureGenerator::uppercase, c) ? 'u'
                     : isIn(SecureGenerator::numbers, c)   ? 'n'
                                                           : 's';
        }
        std::string sorted = shape;
        std::ranges::sort(sorted);
        ASSERT_EQ(sorted, "lnsu") << password;
        orders.insert(shape);
    }
    // The shuffle puts the guaranteed characters in every one of the 24 orders.
    EXPECT_EQ(orders.size(), 24u);
}

TEST(PasswordProperties, FilteredDigitsAreTwoToNine) {
    const SecureGenerator generator(systemRandomSource());
    GeneratorSettings settings;
    // Only digits remain, and the look-alike filter, on by default, takes 0 and 1 out of them.
    settings.lowercase = settings.uppercase = settings.symbols = false;
    std::set<char> seen;
    for (int run = 0; run < 1'000; ++run) {
        for (char c : generator.generate(settings)) {
            ASSERT_TRUE(c >= '2' && c <= '9') << c;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(PasswordProperties, UnfilteredPasswordsUseAllSeventyFive) {
    const SecureGenerator generator(systemRandomSource());
    GeneratorSettings settings;
    // Without the filter the six look-alikes return: 69 + 6 = 75.
    settings.avoidAmbiguous = false;
    settings.length = 64;
    std::set<char> seen;
    for (int run = 0; run < 2'000; ++run) {
        const std::string password = generator.generate(settings);
        ASSERT_EQ(password.size(), 64u);
        seen.insert(password.begin(), password.end());
    }
    EXPECT_EQ(seen.size(), 75u);
}

TEST(PassphraseProperties, DefaultPhrasesAreListWordsAndANumber) {
    const SecureGenerator generator(systemRandomSource());
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase;
    const std::set<std::string_view> list(SecureGenerator::words.begin(),
                                          SecureGenerator::words.end());
    // Copies are kept here, since each phrase is gone after its run; `list` can hold views because
    // they point into the generator's own word list.
    std::set<std::string> words;
    std::set<std::string> numbers;
    for (int run = 0; run < 5'000; ++run) {
        const std::string phrase = generator.generate(settings);
        const std::vector<std::string> parts = split(phrase, '-');
        // Five words and a number. The split is exact because no listed word contains a hyphen.
        ASSERT_EQ(parts.size(), 6u) << phrase;
        for (std::size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(list.contains(parts[i])) << phrase;
            words.insert(parts[i]);
        }
        const std::string& number = parts[5];
        // Accepts 0 to 9 and 10 to 99, which makes 100 values, but not a form such as 07.
        ASSERT_TRUE(number.size() == 1 || (number.size() == 2 && number[0] != '0')) << phrase;
        ASSERT_TRUE(std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
            << phrase;
        numbers.insert(number);
    }
    EXPECT_EQ(words.size(), 76u);
    EXPECT_EQ(numbers.size(), 100u);
}

TEST(PassphraseProperties, CapitalizedWordsStartWithACapitalOnly) {
    const SecureGenerator generator(systemRandomSource());
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase;
    settings.capitalizeWords = true;
    settings.appendNumber = false;
    settings.wordCount = 8;
    settings.separator = " ";
    const std::set<std::string_view> list(SecureGenerator::words.begin(),
                                          SecureGenerator::words.end());
    for (int run = 0; run < 1'000; ++run) {
        const std::string phrase = generator.generate(settings);
        const std::vector<std::string> parts = split(phrase, ' ');
        ASSERT_EQ(parts.size(), 8u) << phrase;
        // The word is copied so that its first letter can be lowered while the phrase stays whole
        // for the failure message.
        for (std::string word : parts) {
            ASSERT_TRUE(word[0] >= 'A' && word[0] <= 'Z') << phrase;
            // Turns 'K' into 'k'. The lookup that follows then also proves that the rest is lower
            // case, as "kLeeblatt" would not be in the list.
            word[0] = static_cast<char>(word[0] - 'A' + 'a');
            ASSERT_TRUE(list.contains(word)) << phrase;
        }
    }
}

} // namespace
} // namespace lunotar
