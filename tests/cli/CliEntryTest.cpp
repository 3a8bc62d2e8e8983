/*
 * Drives cli::runCli inside the test process with prepared random draws and checks the returned
 * status and the text on both streams. The same draws also go straight to the engine, so expected
 * passwords are computed rather than written down. Comparing the number of draws taken shows
 * whether the command line asks for more random values than its results need. The last test
 * bypasses run() because it needs a stream that refuses writes.
 */
#include "ScriptedSource.h"
#include "cli/Cli.h"
#include "engine/SecureGenerator.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace lunotar {
namespace {

using testing::ScriptedSource;

// The same count and seed give the same values, since the standard fixes the sequence of
// mt19937_64. Tests rely on this when two scripts must match.
std::vector<std::uint64_t> arbitraryDraws(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<std::uint64_t> values(count);
    for (std::uint64_t& value : values) {
        value = engine();
    }
    return values;
}

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun run(const std::vector<std::string_view>& args, const RandomSource& random) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCli(args, random, out, err);
    return {status, out.str(), err.str()};
}

// args and settings state one request in two ways, and count is the number of results those
// arguments ask for, so the three must be changed together.
struct EngineCase {
    std::vector<std::string_view> args;
    GeneratorSettings settings;
    int count;
};

GeneratorSettings passphraseSettings() {
    GeneratorSettings settings;
    settings.mode = GeneratorMode::passphrase;
    settings.wordCount = 4;
    settings.separator = "+";
    settings.capitalizeWords = true;
    return settings;
}

GeneratorSettings shortDigitSettings() {
    GeneratorSettings settings;
    settings.length = 7;
    settings.lowercase = false;
    settings.uppercase = false;
    settings.symbols = false;
    settings.avoidAmbiguous = false;
    return settings;
}

TEST(CliEntry, WritesWhatTheEngineGeneratesFromTheSameDraws) {
    const std::vector<EngineCase> cases{
        {{}, GeneratorSettings{}, 1},
        {{"-n", "3"}, GeneratorSettings{}, 3},
        {{"-pc", "--words=4", "-s+", "-n", "2"}, passphraseSettings(), 2},
        {{"-l7", "--no-lowercase", "--no-up", "--no-symbols", "--allow-similar", "-n", "4"},
         shortDigitSettings(),
         4},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(no arguments)") : std::string(c.args[0]));
        const std::vector<std::uint64_t> draws = arbitraryDraws(400, c.args.size());
        ScriptedSource forEngine(draws);
        forEngine.failAfterScript(1);
        const SecureGenerator engine = forEngine.generator();
        std::string expected;
        // One generator serves all results of a case, so each result continues in the script where
        // the previous one stopped.
        for (int i = 0; i < c.count; ++i) {
            expected += engine.generate(c.settings) + "\n";
        }

        ScriptedSource forCli(draws);
        forCli.failAfterScript(1);
        const CliRun result = run(c.args, forCli.source());
        EXPECT_EQ(result.status, cli::exitSuccess);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(forCli.calls(), forEngine.calls()) << "draws beyond the results";
    }
}

TEST(CliEntry, RandomFailureReportsTheEngineMessageAndStatusOne) {
    const ScriptedSource source = ScriptedSource::failing(5);
    const CliRun result = run({"-n", "10"}, source.source());
    EXPECT_EQ(result.status, cli::exitFailure);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "lunotar-cli: " + GeneratorError::randomFailure(5).errorDescription() + "\n");
    EXPECT_EQ(source.calls(), 1);
}

TEST(CliEntry, ResultsBeforeARandomFailureStayWritten) {
    // One password of 4 characters takes 4 draws and 3 for the shuffle.
    ScriptedSource source(arbitraryDraws(7, 9));
    // The first password uses up the script, so the failure meets the second. What stays is 4
    // characters and a newline, 5 bytes.
    source.failAfterScript(3);
    const CliRun result = run({"-n", "5", "-l", "4"}, source.source());
    EXPECT_EQ(result.status, cli::exitFailure);
    EXPECT_EQ(result.out.size(), 5u);
    EXPECT_EQ(result.out.back(), '\n');
    EXPECT_NE(result.err.find(GeneratorError::randomFailure(3).errorDescription()),
              std::string::npos);
}

// A stream whose reader has gone: every write fails.
class ClosedOutput : public std::streambuf {
protected:
    // Single characters arrive here and blocks in xsputn; both must refuse, or part of the output
    // would seem to succeed.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CliEntry, StopsAtTheFirstFailedWriteWithoutAMessage) {
    // The script holds the draws of one default password only; a further
    // result would run past it and fail the test.
    const GeneratorSettings defaults;
    ScriptedSource single(arbitraryDraws(400, 3));
    single.failAfterScript(1);
    (void)single.generator().generate(defaults);
    const std::vector<std::uint64_t> draws = arbitraryDraws(400, 3);
    // The run above only measures how many draws a default password takes; this script is cut to
    // that length.
    const ScriptedSource source(
        std::vector<std::uint64_t>(draws.begin(), draws.begin() + single.calls()));

    ClosedOutput closed;
    std::ostream out(&closed);
    std::ostringstream err;
    // -e asks for an entropy line on standard error, so the empty err below also shows that it is
    // left out once the write has failed.
    const std::vector<std::string_view> args{"-n", "10000000", "-e"};
    EXPECT_EQ(cli::runCli(args, source.source(), out, err), cli::exitFailure);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(source.remaining(), 0u);
}

} // namespace
} // namespace lunotar
