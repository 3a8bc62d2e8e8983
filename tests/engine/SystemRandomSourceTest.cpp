#include "platform/RandomSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace lunotar {
namespace {

TEST(SystemRandomSource, FillsBuffersLargerThanOneRequest) {
    const RandomSource source = systemRandomSource();
    // Sizes around the kernel's 256-byte request limit; every 256-byte stretch
    // must be overwritten (chance of a stretch staying equal: 2^-2048).
    for (const std::size_t size : {std::size_t{8}, std::size_t{255}, std::size_t{256},
                                   std::size_t{257}, std::size_t{1000}, std::size_t{4096}}) {
        std::vector<std::uint8_t> buffer(size, 0xA5);
        ASSERT_EQ(source(buffer.data(), buffer.size()), 0) << size << " bytes";
        for (std::size_t begin = 0; begin < size; begin += 256) {
            const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(begin);
            const auto last =
                buffer.begin() + static_cast<std::ptrdiff_t>(std::min(size, begin + 256));
            EXPECT_TRUE(std::any_of(first, last, [](std::uint8_t b) { return b != 0xA5; }))
                << "bytes " << begin << " of " << size << " were not written";
        }
    }
}

TEST(SystemRandomSource, ZeroBytesSucceed) {
    std::uint8_t byte = 7;
    EXPECT_EQ(systemRandomSource()(&byte, 0), 0);
    EXPECT_EQ(byte, 7);
}

TEST(SystemRandomSource, SuccessiveDrawsDiffer) {
    const RandomSource source = systemRandomSource();
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    ASSERT_EQ(source(&first, sizeof first), 0);
    ASSERT_EQ(source(&second, sizeof second), 0);
    EXPECT_NE(first, second);
}

TEST(SystemRandomSource, KernelRefusalIsReportedAsErrno) {
    // The kernel cannot write to the null page and answers EFAULT.
    EXPECT_EQ(systemRandomSource()(nullptr, 8), EFAULT);
}

} // namespace
} // namespace lunotar
