// Cost of one generated result against its floor: every result is a number of
// 8-byte draws from the kernel's random source, so one bare draw's time (from
// the source the generator uses) times the draws per result is the least a
// result can cost.

#include "engine/SecureGenerator.h"
#include "platform/RandomSource.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using lunotar::GeneratorMode;
using lunotar::GeneratorSettings;
using lunotar::RandomSource;
using lunotar::SecureGenerator;

// The system source with a call counter in front.
struct CountingSource {
    std::shared_ptr<std::int64_t> calls = std::make_shared<std::int64_t>(0);

    RandomSource source() const {
        return [calls = calls, system = lunotar::systemRandomSource()](void* bytes,
                                                                       std::size_t count) {
            ++*calls;
            return system(bytes, count);
        };
    }
};

void generateResults(benchmark::State& state, const GeneratorSettings& settings) {
    const CountingSource counting;
    const SecureGenerator generator(counting.source());
    // The loop variable only drives the benchmark's iterations.
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        std::string result = generator.generate(settings);
        benchmark::DoNotOptimize(result);
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(*counting.calls),
                                                 benchmark::Counter::kAvgIterations);
}

GeneratorSettings password(std::int64_t length) {
    GeneratorSettings settings;
    settings.length = length;
    return settings;
}

GeneratorSettings passphrase(std::int64_t words) {
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase;
    settings.wordCount = words;
    return settings;
}

void BM_Password10(benchmark::State& state) {
    generateResults(state, password(10));
}
void BM_Password20(benchmark::State& state) {
    generateResults(state, password(20));
}
void BM_Password64(benchmark::State& state) {
    generateResults(state, password(64));
}
void BM_Passphrase5(benchmark::State& state) {
    generateResults(state, passphrase(5));
}
void BM_Passphrase8(benchmark::State& state) {
    generateResults(state, passphrase(8));
}

// One draw's worth of bytes through a given path to the kernel's generator.
void drawEightBytes(benchmark::State& state, const RandomSource& source) {
    std::uint64_t value = 0;
    // The loop variable only drives the benchmark's iterations.
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        if (source(&value, sizeof value) != 0) {
            state.SkipWithError("the random source failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.counters["calls"] = benchmark::Counter(1);
}

// The floor: one draw from the source the generator really uses.
void BM_SystemSource8(benchmark::State& state) {
    drawEightBytes(state, lunotar::systemRandomSource());
}

// The other paths, for comparison: libc's getentropy(3) (the source until
// the vDSO path), the bare system call, the kernel's vDSO called directly.
void BM_Getentropy8(benchmark::State& state) {
    drawEightBytes(state, [](void* bytes, std::size_t count) -> std::int32_t {
        return getentropy(bytes, count) == 0 ? 0 : errno;
    });
}
void BM_GetrandomSyscall8(benchmark::State& state) {
    drawEightBytes(state, lunotar::kernelRandomSource(lunotar::RandomPath::getrandomSyscall));
}
void BM_VdsoGetrandom8(benchmark::State& state) {
    drawEightBytes(state, lunotar::kernelRandomSource(lunotar::RandomPath::vdsoGetrandom));
}
void BM_GlibcGetrandom8(benchmark::State& state) {
    drawEightBytes(state, lunotar::kernelRandomSource(lunotar::RandomPath::glibcGetrandom));
}

BENCHMARK(BM_Password10);
BENCHMARK(BM_Password20);
BENCHMARK(BM_Password64);
BENCHMARK(BM_Passphrase5);
BENCHMARK(BM_Passphrase8);
BENCHMARK(BM_SystemSource8);
BENCHMARK(BM_Getentropy8);
BENCHMARK(BM_GetrandomSyscall8);
BENCHMARK(BM_VdsoGetrandom8);
BENCHMARK(BM_GlibcGetrandom8);

} // namespace

BENCHMARK_MAIN();
