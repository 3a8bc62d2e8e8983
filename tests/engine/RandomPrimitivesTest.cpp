#include "ScriptedSource.h"
#include "engine/GeneratorInternals.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace lunotar {
namespace {

using testing::ScriptedSource;

constexpr std::uint64_t allOnes = std::numeric_limits<std::uint64_t>::max();
// 2^64 - k, written without overflow.
constexpr std::uint64_t twoToThe64Minus(std::uint64_t k) {
    return allOnes - (k - 1);
}

struct IndexCase {
    const char* name;
    std::int64_t bound;
    std::vector<std::uint64_t> draws;
    std::int64_t expected;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }
};

class SecureIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(SecureIndex, RejectsValuesAtOrAboveTheLimitAndReducesTheRest) {
    const IndexCase& c = GetParam();
    const ScriptedSource scripted(c.draws);
    EXPECT_EQ(detail::secureIndex(scripted.source(), c.bound), c.expected);
    EXPECT_EQ(scripted.calls(), static_cast<std::int64_t>(c.draws.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SecureIndex,
    ::testing::Values(
        // For bound 1 only the all-ones value is rejected, and a draw is still made.
        IndexCase{"boundOneRejectsAllOnes", 1, {allOnes, 0}, 0},
        IndexCase{"boundOneAcceptsAnythingElse", 1, {allOnes - 1}, 0},
        // For 100 the limit is 2^64 - 16: the 16 top values are rejected.
        IndexCase{"hundredRejectsTheLimit", 100, {twoToThe64Minus(16), 134}, 34},
        IndexCase{"hundredAcceptsBelowTheLimit", 100, {twoToThe64Minus(17)}, 99},
        IndexCase{"hundredRejectsAllOnes", 100, {allOnes, twoToThe64Minus(16), 7}, 7},
        // For the word list the limit is 2^64 - 36.
        IndexCase{"wordsRejectTheLimit", 76, {twoToThe64Minus(36), 75}, 75},
        IndexCase{"wordsAcceptBelowTheLimit", 76, {twoToThe64Minus(37)}, 75},
        // The limit is taken below 2^64 - 1, so even a power of two loses its top run.
        IndexCase{"powerOfTwoRejectsTheTopRun", 64, {twoToThe64Minus(64), twoToThe64Minus(65)}, 63},
        IndexCase{"zeroDrawIsIndexZero", 69, {0}, 0},
        IndexCase{"reducesModuloTheBound", 69, {69 * 1000 + 68}, 68},
        // The largest bound: M mod b is 1, so the limit is 2^64 - 2.
        IndexCase{"largestBoundRejectsItsLimit",
                  std::numeric_limits<std::int64_t>::max(),
                  {twoToThe64Minus(2), twoToThe64Minus(3)},
                  std::numeric_limits<std::int64_t>::max() - 1}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

TEST(SecureIndexFailure, PassesTheStatusOnAfterExactlyOneCall) {
    for (const std::int32_t status : {-25300, 1, 5, std::numeric_limits<std::int32_t>::min()}) {
        const ScriptedSource failing = ScriptedSource::failing(status);
        try {
            detail::secureIndex(failing.source(), 100);
            ADD_FAILURE() << "no error for status " << status;
        } catch (const GeneratorError& error) {
            EXPECT_EQ(error.kind(), GeneratorError::Kind::randomFailure);
            EXPECT_EQ(error.status(), status);
        }
        EXPECT_EQ(failing.calls(), 1);
    }
}

TEST(SecureIndexFailure, FailureAfterARejectionStillCarriesTheStatus) {
    ScriptedSource scripted{allOnes};
    scripted.failAfterScript(42);
    try {
        detail::secureIndex(scripted.source(), 100);
        ADD_FAILURE() << "no error";
    } catch (const GeneratorError& error) {
        EXPECT_EQ(error.status(), 42);
    }
    EXPECT_EQ(scripted.calls(), 2);
}

// A source that ends the process with its own code: if the precondition check
// came after the draw, the death test would see exit code 3, not an abort.
std::int32_t exitOnDraw(void*, std::size_t) {
    std::_Exit(3);
}

TEST(SecureIndexDeathTest, NonPositiveBoundAbortsBeforeAnyDraw) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::int64_t bound :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EXIT(detail::secureIndex(exitOnDraw, bound), ::testing::KilledBySignal(SIGABRT), "")
            << "bound " << bound;
    }
}

TEST(SecureIndexDeathTest, PickFromAnEmptyListAbortsBeforeAnyDraw) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<int> empty;
    EXPECT_EXIT(detail::pick(exitOnDraw, empty), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(Pick, OneElementListYieldsItAfterOneDraw) {
    const ScriptedSource scripted{12345};
    const std::array<std::string, 1> only{"einzig"};
    EXPECT_EQ(detail::pick(scripted.source(), only), "einzig");
    EXPECT_EQ(scripted.calls(), 1);
}

TEST(Pick, DrawSelectsThePosition) {
    const ScriptedSource scripted{2, 5 + 3};
    const std::array<char, 5> letters{'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(detail::pick(scripted.source(), letters), 'c');
    EXPECT_EQ(detail::pick(scripted.source(), letters), 'd');
}

TEST(Pick, PassesAFailureOn) {
    const ScriptedSource failing = ScriptedSource::failing(9);
    const std::array<int, 3> values{1, 2, 3};
    try {
        detail::pick(failing.source(), values);
        ADD_FAILURE() << "no error";
    } catch (const GeneratorError& error) {
        EXPECT_EQ(error.kind(), GeneratorError::Kind::randomFailure);
        EXPECT_EQ(error.status(), 9);
    }
}

struct ShuffleCase {
    const char* name;
    std::string items;
    std::vector<std::uint64_t> draws;
    std::string expected;

    // Names the row in test output instead of dumping its bytes.
    friend void PrintTo(const ShuffleCase& c, std::ostream* os) { *os << c.name; }
};

class SecureShuffle : public ::testing::TestWithParam<ShuffleCase> {};

TEST_P(SecureShuffle, WalksFromTheEndWithOneDrawPerPosition) {
    const ShuffleCase& c = GetParam();
    const ScriptedSource scripted(c.draws);
    std::string items = c.items;
    detail::secureShuffle(scripted.source(), items);
    EXPECT_EQ(items, c.expected);
    EXPECT_EQ(scripted.calls(), static_cast<std::int64_t>(c.draws.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SecureShuffle,
    ::testing::Values(ShuffleCase{"empty", "", {}, ""}, ShuffleCase{"one", "a", {}, "a"},
                      ShuffleCase{"twoKeptOnOne", "ab", {1}, "ab"},
                      ShuffleCase{"twoSwappedOnZero", "ab", {0}, "ba"},
                      // The first draw has bound 2: 3 % 2 is 1, so the pair stays.
                      ShuffleCase{"twoReducesModuloTwo", "ab", {3}, "ab"},
                      // Bounds 4, 3, 2 in turn: 6 % 4 = 2 swaps d and c, 4 % 3 = 1 swaps d and b,
                      // 0 swaps d and a.
                      ShuffleCase{"fourUsesBoundsFourThreeTwo", "abcd", {6, 4, 0}, "dabc"},
                      ShuffleCase{"fourIdentity", "abcd", {3, 2, 1}, "abcd"},
                      // A rejected value costs one extra draw and moves nothing.
                      ShuffleCase{"rejectionRedraws", "abc", {allOnes, 0, 1}, "cba"}),
    [](const ::testing::TestParamInfo<ShuffleCase>& info) { return std::string(info.param.name); });

TEST(SecureShuffleFailure, StopsAtTheFailingDraw) {
    ScriptedSource scripted{0};
    scripted.failAfterScript(77);
    std::string items = "abcd";
    try {
        detail::secureShuffle(scripted.source(), items);
        ADD_FAILURE() << "no error";
    } catch (const GeneratorError& error) {
        EXPECT_EQ(error.status(), 77);
    }
    EXPECT_EQ(scripted.calls(), 2);
}

} // namespace
} // namespace lunotar
