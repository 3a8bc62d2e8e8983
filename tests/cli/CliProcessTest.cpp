/*
 * Runs the built command line program as a child process and checks what a caller can observe:
 * standard output, standard error and the exit status. Most tests go through `cli`, or through
 * `results`, which also demands a clean, successful run and hands back the output as lines. Where
 * a system call, a pipe or a full device matters, the program runs under strace or a shell
 * instead. Expected values come partly from the engine's own tables and error texts, partly from
 * literal German messages. No test leaves state for another, so they can run in any order.
 */
#include "Subprocess.h"
#include "cli/CliOptions.h"
#include "engine/SecureGenerator.h"
#include "platform/RandomSource.h"
#include "version.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace lunotar {
namespace {

using testing::ProcessResult;
using testing::runProcess;

// The path comes from a macro that must be defined when this file is compiled.
const std::string cliPath = LUNOTAR_CLI_PATH;
// The same program drawing through the system call, where strace can fail it.
const std::string cliSyscallPath = LUNOTAR_CLI_SYSCALL_PATH;

// Takes the arguments by value so that the program's path can be put in front as argv[0]. No shell
// stands in between, so empty arguments and bytes that are not UTF-8 can be passed without
// quoting.
ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), cliPath);
    return runProcess(args);
}

// The newline is dropped from each line, and a missing one at the end makes no difference: "a\nb"
// and "a\nb\n" both give two lines. An empty text gives no lines, while a blank line gives an
// empty string.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// Cuts at every occurrence, so n separators give n + 1 parts, some of them possibly empty: "a-b-7"
// at "-" gives "a", "b" and "7". The separator must not be empty: it would be found at `start`
// again and again, and the loop would never end.
std::vector<std::string> split(const std::string& text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;) {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The results of a successful run with nothing on standard error.
std::vector<std::string> results(const std::vector<std::string>& args) {
    // The checks here are EXPECT because an ASSERT returns without a value and cannot stand in a
    // function that has a result. The lines are therefore returned even after a failure, and
    // callers assert their number before they index.
    const ProcessResult run = cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // `lines` would hide a missing final newline, so it is checked on the raw text.
    EXPECT_TRUE(run.out.empty() || run.out.back() == '\n');
    return lines(run.out);
}

bool containsAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

// Compares exactly, including case: a capitalized word has to be lowered before it is asked for
// here.
bool isWord(std::string_view word) {
    return std::ranges::find(SecureGenerator::words, word) != SecureGenerator::words.end();
}

// Accepts the plain decimal form only: "0", "7" and "42" pass; "", "07" and "100" do not. The test
// for an empty text comes first, since `all_of` is true for no characters at all.
bool isNumber0To99(const std::string& text) {
    return !text.empty() && text.size() <= 2 && std::ranges::all_of(text, ::isdigit) &&
           (text.size() == 1 || text[0] != '0');
}

// Look-alikes that occur in the groups.
constexpr std::string_view lookAlikes = "Il1O0o";

TEST(CliProcess, WithoutArgumentsOnePasswordOfTheDefaultsWithEveryGroup) {
    const std::vector<std::string> out = results({});
    ASSERT_EQ(out.size(), 1u);
    const std::string& password = out[0];
    EXPECT_EQ(password.size(), 20u);
    // By default a password must hold all four groups, so a single one is enough to look at;
    // nothing here is left to the luck of the draw.
    for (std::string_view group : {SecureGenerator::lowercase, SecureGenerator::uppercase,
                                   SecureGenerator::numbers, SecureGenerator::symbols}) {
        EXPECT_TRUE(containsAny(password, group)) << password << " lacks " << group;
    }
    EXPECT_FALSE(containsAny(password, lookAlikes)) << password;
}

TEST(CliProcess, CountAndLengthInEveryForm) {
    // The same two values in each spelling the parser takes: short with the value apart or joined
    // on, long with `=` or a space, and long names cut to an unambiguous beginning.
    const std::vector<std::vector<std::string>> forms{
        {"-n", "7", "-l", "33"},      {"-n7", "-l33"},
        {"--count=7", "--length=33"}, {"--count", "7", "--length", "33"},
        {"--cou=7", "--len", "33"},
    };
    for (const auto& args : forms) {
        SCOPED_TRACE(args[0]);
        const std::vector<std::string> out = results(args);
        ASSERT_EQ(out.size(), 7u);
        for (const std::string& password : out) {
            EXPECT_EQ(password.size(), 33u);
        }
    }
    const std::vector<std::string> fifty = results({"-n", "50"});
    // The set drops duplicates, so 50 entries mean that all passwords of one run differ. At 20
    // characters each, two equal ones by chance are out of the question.
    EXPECT_EQ(std::set(fifty.begin(), fifty.end()).size(), 50u);
    // 1024 is the greatest length the program accepts; the usage test below has 1025 refused.
    EXPECT_EQ(results({"-l", "1024", "--no-every-group"}).at(0).size(), 1024u);
}

TEST(CliProcess, EachGroupOptionLeavesItsGroupOut) {
    struct Case {
        std::string option;
        std::string_view group;
    };
    const std::vector<Case> cases{
        {"--no-lowercase", SecureGenerator::lowercase},
        {"--no-uppercase", SecureGenerator::uppercase},
        {"--no-numbers", SecureGenerator::numbers},
        {"--no-symbols", SecureGenerator::symbols},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // 100 passwords of 40 characters are 4,000 chances for a character of the excluded group
        // to slip through.
        const std::vector<std::string> out = results({c.option, "-n", "100", "-l", "40"});
        ASSERT_EQ(out.size(), 100u);
        for (const std::string& password : out) {
            EXPECT_FALSE(containsAny(password, c.group)) << password;
            EXPECT_EQ(password.size(), 40u);
        }
        // The other groups are still there.
        for (const Case& other : cases) {
            // One password is enough for this direction, because each group that is still switched
            // on must occur in every password.
            if (other.option != c.option) {
                EXPECT_TRUE(containsAny(out[0], other.group)) << out[0];
            }
        }
    }
}

TEST(CliProcess, AllowSimilarBringsBackTheLookAlikes) {
    // 6 of 75 characters are look-alikes: 6,400 characters without one would
    // be a chance below 1e-200.
    std::string without;
    std::string with;
    for (const std::string& p : results({"-n", "100", "-l", "64"})) {
        without += p;
    }
    for (const std::string& p : results({"--allow-similar", "-n", "100", "-l", "64"})) {
        with += p;
    }
    EXPECT_FALSE(containsAny(without, lookAlikes));
    // Each look-alike has to turn up itself. With even draws from 75 characters a given one is
    // missing from all 6,400 with a chance of (74/75)^6400, about 1e-37.
    for (char c : lookAlikes) {
        EXPECT_NE(with.find(c), std::string::npos) << c;
    }
}

TEST(CliProcess, NoEveryGroupAllowsPasswordsShorterThanTheGroups) {
    // A length of 2 lies within the option's own range of 1 to 1024, so this is no usage error
    // (status 2). The engine refuses it because four groups need four characters, and that gives
    // status 1.
    const ProcessResult strict = cli({"-l", "2"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err,
              "lunotar-cli: " + GeneratorError::lengthTooShort(4).errorDescription() + "\n");

    const std::vector<std::string> loose = results({"-l", "2", "--no-every-group", "-n", "300"});
    ASSERT_EQ(loose.size(), 300u);
    // Two characters can never hold all four groups; some of 300 hold two
    // characters of one group (a chance of 1 - 1e-40 or so).
    const auto oneGroup = std::ranges::count_if(loose, [](const std::string& p) {
        return std::ranges::any_of(
            std::array{SecureGenerator::lowercase, SecureGenerator::uppercase,
                       SecureGenerator::numbers, SecureGenerator::symbols},
            [&](std::string_view g) { return g.find(p[0]) != g.npos && g.find(p[1]) != g.npos; });
    });
    EXPECT_GT(oneGroup, 0);
}

TEST(CliProcess, PassphraseShapeFollowsItsOptions) {
    struct Case {
        std::vector<std::string> args;
        std::size_t words;
        bool number;
        bool capitals;
    };
    // Between them the rows use short options on their own and bundled (`-pc`), values joined on,
    // and the default of five words with a number and without capitals.
    const std::vector<Case> cases{
        {{"-p"}, 5, true, false},
        {{"--passphrase", "-w", "8"}, 8, true, false},
        {{"-p", "--words=1", "--no-number"}, 1, false, false},
        {{"-pc", "-w3"}, 3, true, true},
        {{"-p", "--capitalize", "--no-number"}, 5, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-n", "20"});
        // Safe to index: `-n 20` has been appended, so even the row with `-p` alone has a second
        // argument.
        SCOPED_TRACE(args[0] + " " + args[1]);
        const std::vector<std::string> out = results(args);
        ASSERT_EQ(out.size(), 20u);
        for (const std::string& phrase : out) {
            std::vector<std::string> parts = split(phrase, "-");
            // The number is one more part after a further separator: five words and a number make
            // six parts. Splitting at "-" works because no word contains one.
            ASSERT_EQ(parts.size(), c.words + (c.number ? 1 : 0)) << phrase;
            if (c.number) {
                EXPECT_TRUE(isNumber0To99(parts.back())) << phrase;
                // Takes the number off so that the loop below sees words only.
                parts.pop_back();
            }
            for (std::string& word : parts) {
                EXPECT_EQ(std::isupper(static_cast<unsigned char>(word[0])) != 0, c.capitals)
                    << phrase;
                // Only the first letter is lowered. A capital further inside would remain, and
                // `isWord` would reject the word.
                word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
                EXPECT_TRUE(isWord(word)) << phrase;
            }
        }
    }
}

TEST(CliProcess, ASeparatorTheWindowKeepsWholeIsUsedAsGiven) {
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467"; // one cluster
    // Three characters as a reader counts them, though 11 code points (5 + 1 + 5). That it is
    // accepted shows that the limit of three counts clusters, not code points or bytes.
    const std::string twoFamilies = std::string(family).append("+").append(family);
    // Capitals occur in no word, so the separator is found only where it stands.
    for (const std::string& separator : {std::string(":::"), std::string(""), std::string("ABC"),
                                         std::string("E\u0301"), twoFamilies}) {
        SCOPED_TRACE(separator);
        // Both ways of passing the value matter most for the empty separator: an empty argument
        // after `-s` and nothing after the `=` must each count as a value given, not as a missing
        // one.
        for (const std::string& form : {std::string("-s"), std::string("--separator=")}) {
            const std::vector<std::string> args =
                form == "-s" ? std::vector<std::string>{"-p", "-w", "3", "-s", separator}
                             : std::vector<std::string>{"-p", "-w", "3", form + separator};
            const std::vector<std::string> out = results(args);
            ASSERT_EQ(out.size(), 1u);
            // `split` cannot take an empty separator. It is enough that no punctuation appears,
            // which would also reveal a fallback to the default "-".
            if (separator.empty()) {
                EXPECT_TRUE(std::ranges::none_of(out[0], ::ispunct)) << out[0];
                continue;
            }
            const std::vector<std::string> parts = split(out[0], separator);
            // Three words and the number.
            ASSERT_EQ(parts.size(), 4u) << out[0];
            EXPECT_TRUE(isWord(parts[0]) && isWord(parts[1]) && isWord(parts[2])) << out[0];
            EXPECT_TRUE(isNumber0To99(parts[3])) << out[0];
        }
    }
}

// The engine's table of hostile separators, seen from a terminal: what the
// window would change is refused and the message shows what the window would
// keep; what it keeps whole stands between the two words byte for byte.
TEST(CliProcess, HostileSeparatorsAreRefusedWithWhatTheWindowKeeps) {
    const std::string tagAB = "\U000E0041\U000E0042";
    std::string thirtyTags;
    for (int i = 0; i < 30; ++i) {
        thirtyTags += "\U000E0061";
    }
    // A flag followed by five tag characters and the closing U+E007F, which is kept whole. The
    // last row of the table has the same build with two other tags and is cut down to the bare
    // flag.
    const std::string scotland =
        "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    // The two fields also choose the check: where they are equal the separator must be accepted
    // and used unchanged, where they differ it must be refused and `used` must appear in the
    // message.
    struct Case {
        std::string given;
        std::string used;
    };
    // Invisible characters vanish and unusual blanks turn into plain spaces: U+00A0, U+2003 and
    // U+3000 become three spaces. The row with ninety tags behind three hyphens keeps only "---".
    // Joined families, skin tones, keycaps and country flags pass, although they are built from
    // the same kinds of joiners and marks that are dropped elsewhere.
    const std::vector<Case> cases{
        {"-" + tagAB, "-"},
        {"-" + thirtyTags + "-" + thirtyTags + "-" + thirtyTags, "---"},
        {"+\u200D\u200D\u200D\u200D\u200D\u200D\u200D\u200D\u200D\u200D", "+"},
        {".\uFE0F", "."},
        {"-\u034F\u180B\u17B4", "-"},
        {"\u00A0\u2003\u3000", "   "},
        {"-\u2800", "- "},
        {"\uE000-\uFDD0\uFFF9\uFFFC", "-"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
        {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},
        {"1\uFE0F\u20E3", "1\uFE0F\u20E3"},
        {"\U0001F1E9\U0001F1EA", "\U0001F1E9\U0001F1EA"},
        {scotland, scotland},
        {"\U0001F3F4\U000E0064\U000E0065\U000E007F", "\U0001F3F4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        if (c.given != c.used) {
            const ProcessResult run = cli({"-p", "-w", "2", "--no-number", "-s", c.given});
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("das Fenster behielte „" + c.used + "“."), std::string::npos)
                << run.err;
            continue;
        }
        // Two words and no number, so the separator stands exactly once.
        const std::vector<std::string> out =
            results({"-p", "-w", "2", "--no-number", "-s", c.given});
        ASSERT_EQ(out.size(), 1u);
        // Words are small ASCII letters: everything else is the separator.
        const std::size_t first = out[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz");
        const std::size_t last = out[0].find_last_not_of("abcdefghijklmnopqrstuvwxyz");
        // Without a separator both positions would be npos and the `substr` calls below would
        // throw.
        ASSERT_NE(first, std::string::npos) << out[0];
        EXPECT_EQ(out[0].substr(first, last - first + 1), c.used);
        EXPECT_TRUE(isWord(out[0].substr(0, first))) << out[0];
        EXPECT_TRUE(isWord(out[0].substr(last + 1))) << out[0];
    }
}

TEST(CliProcess, EntropyLineInTheWindowsWords) {
    struct Case {
        std::vector<std::string> args;
        std::string line; // the rated values of the estimate's reference table
    };
    // The passphrase rows fit together: eight words at 49 bits are about 6.1 to 6.2 bits a word,
    // so five words give about 31. A number from 0 to 99 adds log2(100), about 6.6, which leads to
    // the 37 of `-pe`.
    const std::vector<Case> cases{
        {{"-e"}, "Stark · ca. 124 Bit\n"},
        {{"--entropy", "-l", "10", "-n", "3"}, "Mittel · ca. 62 Bit\n"},
        {{"-e", "-l", "11"}, "Gut · ca. 68 Bit\n"},
        {{"-e", "-l", "8", "--no-lowercase", "--no-uppercase", "--no-symbols"},
         "Schwach · ca. 26 Bit\n"},
        {{"-pe"}, "Schwach · ca. 37 Bit\n"},
        {{"-p", "-w", "8", "--no-number", "-e"}, "Mittel · ca. 49 Bit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), cliPath);
        // `results` cannot be used here, because it demands an empty standard error, and that is
        // where the estimate goes so that the output holds nothing but passwords.
        const ProcessResult run = runProcess(args);
        EXPECT_EQ(run.status, 0);
        // The whole stream is compared, so the line must come once per run, even for the row that
        // asks for three passwords.
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(lines(run.out).empty());
        EXPECT_EQ(run.out.find("Bit"), std::string::npos);
    }
}

TEST(CliProcess, UsageErrorsNameTheProblemAndExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    // Some rows mark borders between messages. "-1" is a whole number out of range, "+3" is no
    // whole number to the parser. 99999999999999999999 does not fit into 64 bits and must still be
    // called out of range. In `-pq` only the unknown letter is named. The byte 0xff never occurs
    // in UTF-8, and 0xc3 lacks its second byte. At most four code points are listed, then "…"
    // stands for the rest. The mode is judged after all options are read: `-p` may come last.
    const std::vector<Case> cases{
        {{"--bogus"}, "Unbekannte Option „--bogus“"},
        {{"-x"}, "Unbekannte Option „-x“"},
        {{"-pq"}, "Unbekannte Option „-q“"},
        {{"--no"}, "„--no“ ist mehrdeutig"},
        {{"-n"}, "--count braucht einen Wert"},
        {{"-p", "--words"}, "--words braucht einen Wert"},
        {{"--separator"}, "--separator braucht einen Wert"},
        {{"-l"}, "--length braucht einen Wert"},
        {{"-n", "abc"},
         "Der Wert „abc“ von --count ist keine ganze Zahl (erlaubt: 1 bis 10000000)"},
        {{"--length=12x"}, "Der Wert „12x“ von --length ist keine ganze Zahl"},
        {{"--count="}, "Der Wert „“ von --count ist keine ganze Zahl"},
        {{"-w", "+3"}, "Der Wert „+3“ von --words ist keine ganze Zahl"},
        {{"-n", "0"}, "--count muss zwischen 1 und 10000000 liegen, nicht 0"},
        {{"-n", "10000001"}, "--count muss zwischen 1 und 10000000 liegen"},
        {{"-n", "99999999999999999999"}, "--count muss zwischen 1 und 10000000 liegen"},
        {{"-l", "0"}, "--length muss zwischen 1 und 1024 liegen"},
        {{"--length", "1025"}, "--length muss zwischen 1 und 1024 liegen"},
        {{"-w", "-1"}, "--words muss zwischen 1 und 100 liegen, nicht -1"},
        {{"-w101"}, "--words muss zwischen 1 und 100 liegen"},
        {{"--no-symbols=yes"}, "--no-symbols nimmt keinen Wert"},
        {{"extra"}, "Unerwartetes Argument „extra“"},
        {{"--", "extra"}, "Unerwartetes Argument „extra“"},
        {{"-p", "-s", "a\xff"}, "--separator ist kein gültiges UTF-8"},
        {{"-p", "--separator=\xc3"}, "--separator ist kein gültiges UTF-8"},
        // The window cuts and mends a separator as it is typed; a script is told.
        {{"-p", "-s", "ABCD"}, "--separator darf höchstens 3 Zeichen haben, nicht 4."},
        {{"-p", "--separator=::::::"}, "--separator darf höchstens 3 Zeichen haben, nicht 6."},
        {{"-p", "-s", "A\tB"},
         "Der Wert von --separator enthält Zeichen, die so nicht zu sehen wären (U+0009); "
         "das Fenster behielte „AB“."},
        {{"-p", "-s", "X\u200BY\u00A0"}, "(U+200B, U+00A0); das Fenster behielte „XY “."},
        {{"-p", "-s", "\u0301"}, "(U+0301); das Fenster behielte „“."},
        {{"-p", "-s", "\u20DD"}, "(U+20DD); das Fenster behielte „“."},
        {{"-p", "-s", "\u0E31"}, "(U+0E31); das Fenster behielte „“."},
        {{"-p", "-s", "\u093F"}, "(U+093F); das Fenster behielte „“."},
        {{"-p", "-s", "\u0489"}, "(U+0489); das Fenster behielte „“."},
        {{"-p", "-s", "\u200B\u200C\u200D\u2060\uFEFF-"},
         "(U+200B, U+200C, U+200D, U+2060, …); das Fenster behielte „-“."},
        // An option the chosen mode would ignore.
        {{"-w", "3"}, "Die Option --words gilt nur für Passphrasen, zusammen mit --passphrase."},
        {{"-s", ":"}, "Die Option --separator gilt nur für Passphrasen"},
        {{"-c", "-l", "12"}, "Die Option --capitalize gilt nur für Passphrasen"},
        {{"--no-number"}, "Die Option --no-number gilt nur für Passphrasen"},
        {{"-p", "-l", "30"},
         "Die Option --length gilt nur für Passwörter, nicht zusammen mit --passphrase."},
        {{"--no-symbols", "-w", "4", "-p"}, "Die Option --no-symbols gilt nur für Passwörter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        const ProcessResult run = cli(c.args);
        EXPECT_EQ(run.status, 2);
        // A wrong call must leave standard output empty, so that a script never takes part of a
        // message for a password.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("lunotar-cli: ")) << run.err;
        EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("„lunotar-cli --help“"), std::string::npos) << run.err;
    }
}

TEST(CliProcess, GenerationFailuresExitWithOneAndTheEngineMessage) {
    // Each option is valid by itself and only the combination leaves nothing to draw from. The
    // engine reports that, so the status is 1, not 2.
    const ProcessResult none =
        cli({"--no-lowercase", "--no-uppercase", "--no-numbers", "--no-symbols"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "lunotar-cli: " + GeneratorError::noCharacterSet().errorDescription() + "\n");
}

TEST(CliProcess, AKernelThatRefusesRandomBytesEndsWithStatusOne) {
    for (const std::string error : {"EIO", "ENOSYS"}) {
        SCOPED_TRACE(error);
        // LeakSanitizer cannot run under ptrace; sanitizer builds would
        // otherwise add its complaint to standard error.
        const ProcessResult run =
            runProcess({"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e",
                        "inject=getrandom:error=" + error + ":when=3+", cliSyscallPath, "-n", "5"},
                       {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(run.status, 1);
        // Both errors must lead to the same text, the one the engine gives for code 0.
        EXPECT_EQ(run.err,
                  "lunotar-cli: " + GeneratorError::randomFailure(0).errorDescription() + "\n");
        EXPECT_EQ(run.out, "") << "no part of a password may be written";
    }
}

// Where the kernel's vDSO draws (Linux 6.11 and later), a thousand passwords
// of 39 draws each make no system call per draw: at most the one that seeds
// the vDSO's state.
TEST(CliProcess, DrawsDoNotCostASystemCallEach) {
    if (systemRandomPath() == RandomPath::getrandomSyscall) {
        GTEST_SKIP() << "this kernel's vDSO has no getrandom";
    }
    // Without `-o` strace writes its log to standard error, so `run.err` is the list of calls,
    // while the passwords still arrive on standard output.
    const ProcessResult run = runProcess({"/usr/bin/strace", "-qq", "-f", "-e", "trace=getrandom",
                                          "-e", "signal=none", cliPath, "-n", "1000"},
                                         {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(run.out).size(), 1000u);
    std::size_t calls = 0;
    for (const std::string& line : lines(run.err)) {
        // Searches within the line instead of at its start, since `-f` may put a process id in
        // front of the call.
        calls += line.find("getrandom(") != std::string::npos ? 1 : 0;
    }
    // glibc's own start-up draw (its allocator's canary) and the vDSO's seed.
    EXPECT_LE(calls, 3u) << run.err;
}

// The CLI locks itself down before it generates: Landlock restricted, the
// process not dumpable, no core file.
TEST(CliProcess, RestrictsItselfBeforeGenerating) {
    // The log on standard error lists the calls in the order they were made, so comparing line
    // numbers compares times.
    const ProcessResult run = runProcess({"/usr/bin/strace", "-qq", "-e",
                                          "trace=landlock_restrict_self,prctl,prlimit64,getrandom",
                                          "-e", "signal=none", cliPath, "-n", "1"},
                                         {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> calls = lines(run.err);
    // Gives the index of the first call whose line holds `what`, or the number of lines if there
    // is none. A result equal to `count` therefore means "not found" and must be ruled out before
    // it is used as an index.
    const auto position = [&calls](std::string_view what) {
        return std::ranges::find_if(calls,
                                    [what](const std::string& line) {
                                        return line.find(what) != std::string::npos;
                                    }) -
               calls.begin();
    };
    const auto count = static_cast<std::ptrdiff_t>(calls.size());
    ASSERT_LT(position("RLIMIT_CORE, {rlim_cur=1, rlim_max=1}"), count) << run.err;
    const auto undumpable = position("PR_SET_DUMPABLE, SUID_DUMP_DISABLE)");
    ASSERT_LT(undumpable, count) << run.err;
    // strace ends a line with the call's result; " = 0" shows that the call succeeded and was not
    // merely tried.
    EXPECT_TRUE(calls[static_cast<std::size_t>(undumpable)].ends_with(" = 0")) << run.err;
    const auto restricted = position("landlock_restrict_self(");
    // The checks above do not depend on Landlock and have already been made when the test is
    // skipped here.
    if (restricted == count) {
        GTEST_SKIP() << "no Landlock in this kernel";
    }
    EXPECT_TRUE(calls[static_cast<std::size_t>(restricted)].ends_with(" = 0")) << run.err;
    // The first draw for a password comes after; glibc's own start-up draw
    // (GRND_NONBLOCK) may come before.
    const auto firstDraw = std::ranges::find_if(calls, [](const std::string& line) {
        return line.starts_with("getrandom(") && line.find("GRND_NONBLOCK") == std::string::npos;
    });
    // Where the vDSO draws, the log may hold no such call, and then there is no order to compare.
    if (firstDraw != calls.end()) {
        EXPECT_GT(firstDraw - calls.begin(), restricted) << run.err;
    }
}

TEST(CliProcess, AClosedPipeEndsTheRunQuietly) {
    // `ignored`: the reader's shell ignores SIGPIPE, so the write fails with
    // EPIPE instead of ending the process; the status must then be 0.
    struct Case {
        std::string prefix;
        std::set<std::string> statuses;
    };
    // 141 is 128 + 13, the shell's status for a process ended by SIGPIPE. The first row also
    // allows 0, because the signal may already be ignored when the test is started, and ignored
    // signals are inherited.
    const std::vector<Case> cases{{"", {"0", "141"}}, {"trap '' PIPE; ", {"0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Descriptor 3 is a copy of the shell's standard error, made outside the pipeline. The
        // program's messages and its status both go there, since standard output inside the braces
        // is the pipe. `head` leaves after one line, long before ten million are written, so the
        // program is bound to meet a closed pipe. The path is passed as `$0` and needs no quoting.
        // The status checked below is that of `head`.
        const ProcessResult run = runProcess(
            {"/bin/sh", "-c", c.prefix + "{ \"$0\" -n 10000000 2>&3; echo $? >&3; } 3>&2 | head -1",
             cliPath});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(lines(run.out).size(), 1u);
        // `at(0)` below needs at least one line. A message from the program would come before the
        // status, so it would fail that check as well as the count of lines.
        ASSERT_FALSE(run.err.empty());
        EXPECT_TRUE(c.statuses.contains(lines(run.err).at(0))) << run.err;
        EXPECT_EQ(lines(run.err).size(), 1u) << "only the status, no message: " << run.err;
    }
}

TEST(CliProcess, AFullDiskIsReported) {
    // Every write to /dev/full fails as if no space were left. 100 lines of 21 bytes are only
    // 2,100 bytes, few enough to wait in a buffer, so an error that shows only at the final flush
    // has to be noticed too.
    const ProcessResult run = runProcess({"/bin/sh", "-c", "\"$0\" -n 100 >/dev/full", cliPath});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lunotar-cli: Die Ausgabe konnte nicht geschrieben werden.\n");
}

// A file that cannot be opened gives an empty text; the searches in it then fail and name the
// page.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the completion offers for the word at the end of `words`.
std::vector<std::string> completed(const std::string& words) {
    // `words` is pasted into the script as shell source, so callers quote as in a shell: `--count
    // ''` makes the last word empty. COMP_CWORD is the index of the last word: for `lunotar-cli -`
    // there are two words, so it is 1. The completion function leaves its offers in COMPREPLY, and
    // they are printed one per line.
    const ProcessResult run =
        runProcess({"/bin/bash", "-c",
                    "source \"$0\"; COMP_WORDS=(lunotar-cli " + words +
                        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _lunotar_cli; "
                        "printf '%s\\n' \"${COMPREPLY[@]}\"",
                    LUNOTAR_CLI_COMPLETION});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> offered = lines(run.out);
    // With no offers printf still prints one empty line, which must not count as an offer.
    std::erase(offered, "");
    return offered;
}

// Whether `text` holds `word` as a whole: not as the start of a longer name
// (--no-number in --no-numbers).
bool holdsWord(const std::string& text, const std::string& word) {
    // Only the character behind a match is examined; what has to stand in front belongs into
    // `word`, as with the spaces used for --help. After a rejected match the search goes on, so
    // "--no-numbers --no-number" still holds "--no-number". The backslash is rejected because in a
    // man page it begins the next escaped minus of a longer name.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (end == text.size() || (std::isalnum(static_cast<unsigned char>(text[end])) == 0 &&
                                   text[end] != '\\' && text[end] != '-')) {
            return true;
        }
    }
    return false;
}

// The way a man page writes an option: every minus escaped.
std::string inManPage(std::string_view option) {
    std::string escaped;
    for (const char c : option) {
        // `--no-number` becomes `\-\-no\-number`.
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return escaped;
}

TEST(CliProcess, HelpCompletionAndManPagesListEveryOptionOfTheTable) {
    const ProcessResult help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Vorgabe"), std::string::npos);
    // UTF-8 whatever the locale: the same bytes under C as under a UTF-8 locale.
    for (const std::string locale : {"LC_ALL=C", "LC_ALL=C.UTF-8", "LC_ALL=POSIX"}) {
        EXPECT_EQ(runProcess({cliPath, "--help"}, {locale}).out, help.out) << locale;
        EXPECT_EQ(runProcess({cliPath, "-x"}, {locale}).err, cli({"-x"}).err) << locale;
    }
    // The bytes are written out, so the check for UTF-8 does not depend on how the compiler
    // encodes string literals.
    EXPECT_NE(help.out.find("Passw\xc3\xb6rter"), std::string::npos);

    const std::vector<std::string> offered = completed("-");
    // The macro holds the paths of both pages, joined by a colon.
    const std::vector<std::string> manPages = split(LUNOTAR_CLI_MAN_PAGES, ":");
    ASSERT_EQ(manPages.size(), 2u);
    // Counts every long and short form in the table, to be compared with the number of offers at
    // the end.
    std::size_t forms = 0;
    for (const cli::OptionEntry& option : cli::options()) {
        const std::string longForm = "--" + std::string(option.longName);
        const std::string shortForm =
            option.shortName != '\0' ? std::string{'-', option.shortName} : std::string();
        for (const std::string& form : {longForm, shortForm}) {
            if (form.empty()) {
                continue;
            }
            ++forms;
            SCOPED_TRACE(form);
            EXPECT_EQ(std::ranges::count(offered, form), 1) << "offered by the completion";
            for (const std::string& page : manPages) {
                EXPECT_TRUE(holdsWord(fileText(page), inManPage(form))) << page;
            }
            // In the help a short form is indented by two spaces and followed by a comma, a long
            // form follows a space. Without these a short form could be found inside other text.
            const std::string shown = form == shortForm ? "  " + form + "," : " " + form;
            EXPECT_TRUE(holdsWord(help.out, shown)) << "in --help";
            // The program accepts it, and after one that takes a value the
            // completion offers nothing.
            if (option.id == cli::OptionId::help || option.id == cli::OptionId::version) {
                continue;
            }
            std::vector<std::string> args{form};
            if (option.takesValue()) {
                // 5 lies within the range of every numeric option and, as a length, still has room
                // for all four groups.
                args.emplace_back(option.id == cli::OptionId::separator ? "+" : "5");
            }
            // Passphrase options are refused without `-p`; it may follow them, since the order
            // does not matter.
            if (option.group == cli::OptionGroup::passphrases) {
                args.emplace_back("-p");
            }
            EXPECT_EQ(cli(args).status, 0);
            if (option.takesValue()) {
                // The empty word stands for the cursor after the option and a space, where a value
                // is expected and no option may be offered.
                EXPECT_EQ(completed(form + " ''"), std::vector<std::string>{});
            }
        }
    }
    // Nothing offered that the table does not have.
    EXPECT_EQ(offered.size(), forms);

    const ProcessResult version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lunotar-cli " + std::string(projectVersion) + "\n");
}

} // namespace
} // namespace lunotar
