/*
 * Runs the command line in-process on scripted random draws and compares exit status, both output
 * streams and the number of draws taken. Expected passwords are not written down: the engine
 * generates them from the same draws that the command line then receives. Further tests cover a
 * failing random source, unknown options and an output that refuses writes. The draws come from
 * fixed seeds, so each run repeats exactly.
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

// The standard fixes the output of mt19937_64, so equal arguments give equal values on every
// platform. Tests rely on this to replay a sequence by calling again.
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

// `args` starts with the first option; there is no program name in it. The views must stay valid
// until the call returns.
CliRun run(const std::vector<std::string_view>& args, const RandomSource& random) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runCli(args, random, out, err);
    return {status, out.str(), err.str()};
}

// `settings` is what `args` should be parsed into, paired by hand, and `count` is the number of
// result lines.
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

// Fields not set here keep their defaults, just as options missing from the arguments should.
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
    // Besides the settings, the cases cover ways of writing options: none at all, joined short
    // ones (-pc), values attached to the letter (-s+, -l7) and a shortened long name (--no-up for
    // uppercase).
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
        // The argument count is the seed, giving 0, 2, 5 and 7 here, so each case has its own
        // sequence. The 400 draws must be enough for all results of a case, or the source starts
        // to fail.
        const std::vector<std::uint64_t> draws = arbitraryDraws(400, c.args.size());
        ScriptedSource forEngine(draws);
        forEngine.failAfterScript(1);
        const SecureGenerator engine = forEngine.generator();
        std::string expected;
        // One engine makes all the results, so each continues where the previous one stopped in
        // the script, as the command line must do too.
        for (int i = 0; i < c.count; ++i) {
            expected += engine.generate(c.settings) + "\n";
        }

        ScriptedSource forCli(draws);
        forCli.failAfterScript(1);
        const CliRun result = run(c.args, forCli.source());
        EXPECT_EQ(result.status, cli::exitSuccess);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
        // Equal text would not reveal an extra draw after the last result; equal call counts do.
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
    // Ten results were asked for, yet one call shows that the first failure ends the run without a
    // retry.
    EXPECT_EQ(source.calls(), 1);
}

TEST(CliEntry, ResultsBeforeARandomFailureStayWritten) {
    // One password of 4 characters takes 4 draws and 3 for the shuffle.
    ScriptedSource source(arbitraryDraws(7, 9));
    // The eighth draw fails with code 3, which is the first draw of the second password.
    source.failAfterScript(3);
    const CliRun result = run({"-n", "5", "-l", "4"}, source.source());
    EXPECT_EQ(result.status, cli::exitFailure);
    // Four characters and a newline: the first password is out in full and nothing of the second
    // follows.
    EXPECT_EQ(result.out.size(), 5u);
    EXPECT_EQ(result.out.back(), '\n');
    EXPECT_NE(result.err.find(GeneratorError::randomFailure(3).errorDescription()),
              std::string::npos);
}

// An option letter that is not ASCII is named as the user typed it, one
// whole character (never a lone byte of it); one that shows nothing, or not
// as itself, also by its code points.
TEST(CliEntry, AnUnknownShortOptionIsNamedByItsWholeCharacter) {
    // `named` is the option as the message should quote it, with the code points where they are
    // expected.
    struct Case {
        std::string arg;
        std::string named;
    };
    const std::vector<Case> cases{
        {"-eä", "„-ä“"},
        {"-ß", "„-ß“"},
        {"-€", "„-€“"},
        {"-\u05D0", "„-\u05D0“"},                              // Hebrew alef
        {"-\u0928\u093F", "„-\u0928\u093F“"},                  // Devanagari ni
        {"-\u1112\u1161\u11AB", "„-\u1112\u1161\u11AB“"},      // Hangul han, in jamo
        {"-pe\u0301", "„-e\u0301“"},                           // é as e and a mark
        {"-c\U0001F1E9\U0001F1EA", "„-\U0001F1E9\U0001F1EA“"}, // a flag
        {"-\U0001F600", "„-\U0001F600“"},                      // four bytes
        {"-\U0001F44D\U0001F3FD", "„-\U0001F44D\U0001F3FD“"},  // with a skin tone
        {"-\U0001F469\u200D\U0001F469\u200D\U0001F467",        // a family
         "„-\U0001F469\u200D\U0001F469\u200D\U0001F467“"},
        {"-1\uFE0F\u20E3", "„-1\uFE0F\u20E3“"}, // a keycap on an ASCII digit
        {"-\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
         "„-\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F“"},
        {"-p\u00AD", "„-\u00AD“ (U+00AD)"},         // soft hyphen
        {"-\u200B", "„-\u200B“ (U+200B)"},          // zero-width space
        {"-\u00A0", "„-\u00A0“ (U+00A0)"},          // no-break space
        {"-\u0301", "„-\u0301“ (U+0301)"},          // a mark on nothing
        {"-e\u200D", "„-e\u200D“ (U+0065 U+200D)"}, // a joiner after a letter
        {"-\t", "„-\t“ (U+0009)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // This source would fail on any draw; zero calls below show that the options are judged
        // before randomness is used.
        const ScriptedSource source = ScriptedSource::failing(1);
        const CliRun result = run({c.arg}, source.source());
        EXPECT_EQ(result.status, cli::exitUsage);
        EXPECT_EQ(result.out, "");
        // Only the first line is compared, so text after it may change freely; without a newline,
        // substr takes the whole message.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  "lunotar-cli: Unbekannte Option " + c.named + ".");
        EXPECT_EQ(source.calls(), 0);
    }
}

// A stream whose reader has gone: every write fails.
class ClosedOutput : public std::streambuf {
protected:
    // Both ways of writing must fail, since a stream may pass on single characters through
    // overflow and blocks through xsputn. With no buffer set up, the failure shows at the first
    // write and not at a later flush.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CliEntry, StopsAtTheFirstFailedWriteWithoutAMessage) {
    // The script holds the draws of one default password only; a further
    // result would run past it and fail the test.
    const GeneratorSettings defaults;
    // A trial run on the same draws counts how many one default password needs, so the number need
    // not be written here.
    ScriptedSource single(arbitraryDraws(400, 3));
    single.failAfterScript(1);
    (void)single.generator().generate(defaults);
    // Same count and seed as for the trial run, so cutting at its call count leaves exactly the
    // draws it used.
    const std::vector<std::uint64_t> draws = arbitraryDraws(400, 3);
    const ScriptedSource source(
        std::vector<std::uint64_t>(draws.begin(), draws.begin() + single.calls()));

    ClosedOutput closed;
    std::ostream out(&closed);
    std::ostringstream err;
    // The huge count makes a missing stop show: without one, the run would go on to a second
    // result.
    const std::vector<std::string_view> args{"-n", "10000000", "-e"};
    EXPECT_EQ(cli::runCli(args, source.source(), out, err), cli::exitFailure);
    EXPECT_EQ(err.str(), "");
    // An empty script shows that the one password was drawn in full before its write failed.
    EXPECT_EQ(source.remaining(), 0u);
}

} // namespace
} // namespace lunotar
