#include "platform/RandomSource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lunotar {
namespace {

std::string pathName(const ::testing::TestParamInfo<RandomPath>& info) {
    switch (info.param) {
    case RandomPath::glibcGetrandom:
        return "glibc";
    case RandomPath::vdsoGetrandom:
        return "vdso";
    case RandomPath::getrandomSyscall:
        break;
    }
    return "syscall";
}

const auto everyPath = ::testing::Values(RandomPath::glibcGetrandom, RandomPath::vdsoGetrandom,
                                         RandomPath::getrandomSyscall);

// Every path to the kernel's generator, whichever this process prefers.
class KernelRandomSource : public ::testing::TestWithParam<RandomPath> {};

INSTANTIATE_TEST_SUITE_P(Paths, KernelRandomSource, everyPath, pathName);

// Draws made while a thread ends, after the source's own per-thread storage
// has gone; each runs in a child process, where a crash is an exit status.
class KernelRandomSourceDeathTest : public ::testing::TestWithParam<RandomPath> {};

INSTANTIATE_TEST_SUITE_P(Paths, KernelRandomSourceDeathTest, everyPath, pathName);

RandomPath lateDrawPath = RandomPath::getrandomSyscall;

// Ends the child: 0 when the draw succeeded, 3 when it reported a failure.
[[noreturn]] void drawAndExit() {
    std::uint64_t value = 0;
    std::_Exit(kernelRandomSource(lateDrawPath)(&value, sizeof value) == 0 ? 0 : 3);
}

// glibc runs the main thread's thread_local destructors before the atexit
// handlers.
TEST_P(KernelRandomSourceDeathTest, DrawsFromAnAtexitHandler) {
    lateDrawPath = GetParam();
    EXPECT_EXIT(
        {
            std::atexit(drawAndExit);
            std::uint64_t value = 0;
            if (kernelRandomSource(GetParam())(&value, sizeof value) != 0) {
                std::_Exit(4);
            }
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

// thread_local objects end in the reverse order of their construction: one
// made before the first draw ends after the source's state.
struct DrawsWhenDestroyed {
    std::atomic<int>* status = nullptr;
    DrawsWhenDestroyed() = default;
    DrawsWhenDestroyed(const DrawsWhenDestroyed&) = delete;
    DrawsWhenDestroyed& operator=(const DrawsWhenDestroyed&) = delete;
    ~DrawsWhenDestroyed() {
        std::uint64_t value = 0;
        *status = kernelRandomSource(lateDrawPath)(&value, sizeof value);
    }
};

TEST_P(KernelRandomSourceDeathTest, DrawsFromALateThreadLocalDestructor) {
    lateDrawPath = GetParam();
    EXPECT_EXIT(
        {
            std::atomic<int> status{-1};
            std::thread([&status] {
                thread_local DrawsWhenDestroyed late;
                late.status = &status;
                std::uint64_t value = 0;
                if (kernelRandomSource(lateDrawPath)(&value, sizeof value) != 0) {
                    std::_Exit(4);
                }
            }).join();
            std::_Exit(status == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(KernelRandomSource, FillsBuffersLargerThanOneRequest) {
    const RandomSource source = kernelRandomSource(GetParam());
    // Sizes around the kernel's 256-byte request limit; every byte must be
    // written. One draw leaves a written byte equal to the fill with chance
    // 1/256, so each byte must differ from it in at least one of eight
    // draws: a false alarm somewhere in these 5,872 bytes has a chance of
    // about 2^-51.
    constexpr int draws = 8;
    for (const std::size_t size : {std::size_t{8}, std::size_t{255}, std::size_t{256},
                                   std::size_t{257}, std::size_t{1000}, std::size_t{4096}}) {
        std::vector<bool> written(size, false);
        for (int draw = 0; draw < draws; ++draw) {
            std::vector<std::uint8_t> buffer(size, 0xA5);
            ASSERT_EQ(source(buffer.data(), buffer.size()), 0) << size << " bytes";
            for (std::size_t i = 0; i < size; ++i) {
                written[i] = written[i] || buffer[i] != 0xA5;
            }
        }
        const auto unwritten = std::find(written.begin(), written.end(), false);
        EXPECT_EQ(unwritten, written.end())
            << "byte " << (unwritten - written.begin()) << " of " << size << " was never written";
    }
}

TEST_P(KernelRandomSource, ZeroBytesSucceed) {
    std::uint8_t byte = 7;
    EXPECT_EQ(kernelRandomSource(GetParam())(&byte, 0), 0);
    EXPECT_EQ(byte, 7);
}

TEST_P(KernelRandomSource, SuccessiveDrawsDiffer) {
    const RandomSource source = kernelRandomSource(GetParam());
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    ASSERT_EQ(source(&first, sizeof first), 0);
    ASSERT_EQ(source(&second, sizeof second), 0);
    EXPECT_NE(first, second);
}

// Through the system call, where the kernel itself writes the bytes; the
// vDSO (directly or inside glibc 2.41's getrandom) writes them in the
// process, where the null page is a crash, not an answer.
TEST(KernelRandomSourceRefusal, IsReportedAsErrno) {
    // The kernel cannot write to the null page and answers EFAULT.
    EXPECT_EQ(kernelRandomSource(RandomPath::getrandomSyscall)(nullptr, 8), EFAULT);
}

// One state per thread: threads drawing at once each get their own bytes.
TEST_P(KernelRandomSource, ThreadsDrawIndependently) {
    constexpr int threads = 8;
    constexpr int draws = 2000;
    std::vector<std::vector<std::uint64_t>> values(threads);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const RandomSource source = kernelRandomSource(GetParam());
            for (int i = 0; i < draws; ++i) {
                std::uint64_t value = 0;
                failures += source(&value, sizeof value) != 0 ? 1 : 0;
                values[static_cast<std::size_t>(t)].push_back(value);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures.load(), 0);
    std::set<std::uint64_t> distinct;
    for (const auto& perThread : values) {
        distinct.insert(perThread.begin(), perThread.end());
    }
    // 16,000 draws of 64 bits: a repeat has a chance of about 2^-37.
    EXPECT_EQ(distinct.size(), std::size_t{threads} * draws);
}

} // namespace
} // namespace lunotar
