// Chi-square tests of generated results from the operating system's source
// against the distributions the algorithms imply. Each of the 27 checks
// rejects at p < 1e-6, so a correct generator fails one of them by chance
// about once in 37,000 runs of the whole suite.

#include "engine/SecureGenerator.h"
#include "platform/RandomSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lunotar {
namespace {

constexpr double rejectBelow = 1e-6;

// Q(a, x) = Γ(a, x) / Γ(a): the chance that a chi-square variable with 2a
// degrees of freedom exceeds 2x. The power series for P = 1 - Q where it
// converges fast (x < a + 1), else the continued fraction for Q, evaluated by
// Lentz's method.
double upperRegularizedGamma(double a, double x) {
    if (x <= 0) {
        return 1.0;
    }
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    constexpr int maximumTerms = 10'000;
    constexpr double epsilon = 1e-15;
    if (x < a + 1) {
        double term = 1.0 / a;
        double sum = term;
        for (int n = 1; n < maximumTerms && term > sum * epsilon; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return 1.0 - sum * std::exp(logPrefix);
    }
    constexpr double tiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / tiny;
    double d = 1 / b;
    double fraction = d;
    for (int i = 1; i < maximumTerms; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        d = std::abs(d) < tiny ? tiny : d;
        c = b + an / c;
        c = std::abs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double delta = d * c;
        fraction *= delta;
        if (std::abs(delta - 1) < epsilon) {
            break;
        }
    }
    return std::exp(logPrefix) * fraction;
}

// The p-value of Pearson's statistic for counts against the chances of their
// cells (which add up to 1).
double chiSquarePValue(const std::vector<std::int64_t>& counts,
                       const std::vector<double>& chances) {
    std::int64_t total = 0;
    for (const std::int64_t count : counts) {
        total += count;
    }
    double statistic = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double expected = static_cast<double>(total) * chances[i];
        const double difference = static_cast<double>(counts[i]) - expected;
        statistic += difference * difference / expected;
    }
    const double degreesOfFreedom = static_cast<double>(counts.size() - 1);
    return upperRegularizedGamma(degreesOfFreedom / 2, statistic / 2);
}

TEST(ChiSquarePValue, MatchesClosedForms) {
    // With 1, 2 and 4 degrees of freedom the tail has closed forms; the chosen
    // points lie on both sides of a + 1, so both evaluations are checked.
    for (const double y : {0.05, 0.4, 1.0, 1.6, 2.9, 7.0, 20.0, 45.0}) {
        EXPECT_NEAR(upperRegularizedGamma(0.5, y) / std::erfc(std::sqrt(y)), 1.0, 1e-9) << y;
        EXPECT_NEAR(upperRegularizedGamma(1.0, y) / std::exp(-y), 1.0, 1e-9) << y;
        EXPECT_NEAR(upperRegularizedGamma(2.0, y) / (std::exp(-y) * (1 + y)), 1.0, 1e-9) << y;
    }
}

bool isIn(std::string_view group, char c) {
    return group.find(c) != std::string_view::npos;
}

std::string withoutLookAlikes(std::string_view group) {
    std::string kept;
    std::ranges::copy_if(group, std::back_inserter(kept),
                         [](char c) { return !SecureGenerator::isAmbiguous(c); });
    return kept;
}

TEST(Randomness, EveryPositionOfDefaultPasswordsFollowsTheMixture) {
    const GeneratorSettings settings; // 20 characters, four groups, no look-alikes, every group
    const std::array<std::string, 4> groups{withoutLookAlikes(SecureGenerator::lowercase),
                                            withoutLookAlikes(SecureGenerator::uppercase),
                                            withoutLookAlikes(SecureGenerator::numbers),
                                            withoutLookAlikes(SecureGenerator::symbols)};
    std::string pool;
    for (const std::string& group : groups) {
        pool += group;
    }
    // One character of each group is drawn from that group, the other n - 4 from
    // the pool, and the shuffle sends each of the n drawn characters to any
    // position with chance 1/n: a character of group G stands at a position
    // with chance (1/|G| + (n - 4)/|pool|) / n.
    const auto length = static_cast<double>(settings.length);
    const auto guaranteed = static_cast<double>(groups.size());
    std::vector<double> chances;
    for (const char c : pool) {
        const auto group = std::ranges::find_if(groups, [c](const auto& g) { return isIn(g, c); });
        chances.push_back((1.0 / static_cast<double>(group->size()) +
                           (length - guaranteed) / static_cast<double>(pool.size())) /
                          length);
    }

    const SecureGenerator generator(systemRandomSource());
    constexpr int runs = 30'000;
    std::vector<std::vector<std::int64_t>> counts(static_cast<std::size_t>(settings.length),
                                                  std::vector<std::int64_t>(pool.size(), 0));
    for (int run = 0; run < runs; ++run) {
        const std::string password = generator.generate(settings);
        ASSERT_EQ(password.size(), counts.size());
        for (std::size_t position = 0; position < password.size(); ++position) {
            const std::size_t cell = pool.find(password[position]);
            ASSERT_NE(cell, std::string::npos) << password;
            ++counts[position][cell];
        }
    }
    for (std::size_t position = 0; position < counts.size(); ++position) {
        EXPECT_GE(chiSquarePValue(counts[position], chances), rejectBelow)
            << "position " << position;
    }
    // The same counts refute the plain pool: the guaranteed characters show.
    std::vector<std::int64_t> everywhere(pool.size(), 0);
    for (const auto& atPosition : counts) {
        std::ranges::transform(everywhere, atPosition, everywhere.begin(), std::plus{});
    }
    const std::vector<double> plainPool(pool.size(), 1.0 / static_cast<double>(pool.size()));
    EXPECT_LT(chiSquarePValue(everywhere, plainPool), rejectBelow);
}

TEST(Randomness, GuaranteedCharactersOfShortestPasswordsTakeAllOrders) {
    GeneratorSettings settings;
    settings.length = 4;
    const SecureGenerator generator(systemRandomSource());
    std::map<std::string, std::int64_t> orders;
    constexpr int runs = 24'000;
    for (int run = 0; run < runs; ++run) {
        std::string shape;
        for (const char c : generator.generate(settings)) {
            shape += isIn(SecureGenerator::lowercase, c)   ? 'l'
                     : isIn(SecureGenerator::uppercase, c) ? 'u'
                     : isIn(SecureGenerator::numbers, c)   ? 'n'
                                                           : 's';
        }
        ++orders[shape];
    }
    std::string order = "lnsu";
    std::vector<std::int64_t> counts;
    do {
        counts.push_back(orders[order]);
    } while (std::ranges::next_permutation(order).found);
    ASSERT_EQ(orders.size(), 24u) << "a shape that is no order of the four groups";
    EXPECT_GE(chiSquarePValue(counts, std::vector<double>(24, 1.0 / 24)), rejectBelow);
}

TEST(Randomness, PassphraseWordsAndNumberAreUniform) {
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase; // 5 words, "-", number appended
    const SecureGenerator generator(systemRandomSource());
    const auto wordCount = static_cast<std::size_t>(settings.wordCount);
    const std::size_t words = SecureGenerator::words.size();
    std::vector<std::vector<std::int64_t>> wordCounts(wordCount,
                                                      std::vector<std::int64_t>(words, 0));
    std::vector<std::int64_t> numberCounts(100, 0);
    constexpr int runs = 20'000;
    for (int run = 0; run < runs; ++run) {
        const std::string phrase = generator.generate(settings);
        std::vector<std::string> parts(1);
        for (const char c : phrase) {
            if (c == '-') {
                parts.emplace_back();
            } else {
                parts.back() += c;
            }
        }
        ASSERT_EQ(parts.size(), wordCount + 1) << phrase;
        for (std::size_t i = 0; i < wordCount; ++i) {
            const auto word = std::ranges::find(SecureGenerator::words, parts[i]);
            ASSERT_NE(word, SecureGenerator::words.end()) << phrase;
            ++wordCounts[i][static_cast<std::size_t>(word - SecureGenerator::words.begin())];
        }
        const int number = std::stoi(parts.back());
        ASSERT_EQ(std::to_string(number), parts.back()) << phrase;
        ASSERT_TRUE(number >= 0 && number < 100) << phrase;
        ++numberCounts[static_cast<std::size_t>(number)];
    }
    for (std::size_t i = 0; i < wordCount; ++i) {
        EXPECT_GE(chiSquarePValue(wordCounts[i],
                                  std::vector<double>(words, 1.0 / static_cast<double>(words))),
                  rejectBelow)
            << "word " << i + 1;
    }
    EXPECT_GE(chiSquarePValue(numberCounts, std::vector<double>(100, 0.01)), rejectBelow);
}

} // namespace
} // namespace lunotar
