#include "cli/Cli.h"

#include "cli/CliOptions.h"
#include "engine/GeneratorSettings.h"
#include "engine/SecureGenerator.h"
#include "engine/Text.h"
#include "version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace lunotar::cli {

namespace {

// What a command line asks for.
struct Request {
    enum class Action { generate, help, version };
    Action action = Action::generate;
    GeneratorSettings settings;
    std::int64_t count = defaultCount;
    bool entropy = false;
    // The first option given of each mode, so that one the chosen mode would
    // ignore is refused instead.
    const OptionEntry* passwordOption = nullptr;
    const OptionEntry* passphraseOption = nullptr;
};

// A wrong command line; the text follows the program name on standard error.
struct UsageError {
    std::string message;
};

std::string longForm(const OptionEntry& option) {
    return "--" + std::string(option.longName);
}

// Options with a number carry its range in their row; one without accepts no
// number at all.
std::int64_t parseNumber(const OptionEntry& option, std::string_view value) {
    // The fallback range is empty because its minimum lies above its maximum: 5 fails as greater
    // than 0, and 0 fails as less than 1.
    const NumberRange range = option.range.value_or(NumberRange{1, 0});
    std::int64_t number = 0;
    const char* const begin = std::to_address(value.begin());
    const char* const end = std::to_address(value.end());
    const auto [stop, error] = std::from_chars(begin, end, number);
    // from_chars stops at the first character it cannot use, so "12x" ends before `end` and is
    // refused here, as is "+5", since it takes no plus sign. A run of digits too long for 64 bits
    // is still a whole number and goes on to the range message below.
    if (value.empty() || stop != end ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        throw UsageError{"Der Wert " + quoted(value) + " von " + longForm(option) +
                         " ist keine ganze Zahl (erlaubt: " + rangeText(range) + ")."};
    }
    // On overflow `number` keeps its initial 0, which a range could contain, so the error code has
    // to be tested as well. The message quotes the caller's text for the same reason.
    if (error == std::errc::result_out_of_range || number < range.minimum ||
        number > range.maximum) {
        throw UsageError{longForm(option) + " muss zwischen " + std::to_string(range.minimum) +
                         " und " + std::to_string(range.maximum) + " liegen, nicht " +
                         std::string(value) + "."};
    }
    return number;
}

// The code points of `given` that `kept` lacks, each named once: "U+0009, U+200B".
std::string droppedCodePoints(std::string_view given, std::string_view kept) {
    const auto names = [](std::string_view utf8) {
        std::vector<std::string> list;
        std::istringstream words(codePointNames(utf8));
        for (std::string name; words >> name;) {
            list.push_back(name);
        }
        return list;
    };
    std::vector<std::string> left = names(kept);
    std::vector<std::string> dropped;
    for (const std::string& name : names(given)) {
        const auto found = std::ranges::find(left, name);
        if (found != left.end()) {
            left.erase(found);
        } else if (std::ranges::find(dropped, name) == dropped.end()) {
            dropped.push_back(name);
        }
    }
    constexpr std::size_t named = 4;
    std::string text;
    for (std::size_t i = 0; i < dropped.size() && i < named; ++i) {
        text += (i == 0 ? "" : ", ") + dropped[i];
    }
    return dropped.size() > named ? text + ", …" : text;
}

// The window mends a separator while it is typed, where the user sees the
// result; a script would not, so the command line refuses what the window
// would change, and says what the window would keep.
std::string checkedSeparator(const OptionEntry& option, std::string_view value) {
    // The window's field cannot receive broken UTF-8; here it is a mistake
    // of the caller, and guessing what was meant would hide it.
    if (!isValidUtf8(value)) {
        throw UsageError{"Der Wert von " + longForm(option) + " ist kein gültiges UTF-8."};
    }
    std::string visible = visibleSeparator(value);
    if (visible != value) {
        throw UsageError{"Der Wert von " + longForm(option) +
                         " enthält Zeichen, die so nicht zu sehen wären (" +
                         droppedCodePoints(value, visible) + "); das Fenster behielte " +
                         quoted(cleanSeparator(value)) + "."};
    }
    const std::int64_t characters = graphemeCount(visible);
    if (characters > separatorGraphemeLimit) {
        throw UsageError{longForm(option) + " darf höchstens " +
                         std::to_string(separatorGraphemeLimit) + " Zeichen haben, nicht " +
                         std::to_string(characters) + "."};
    }
    return visible;
}

void apply(Request& request, const OptionEntry& option, std::string_view value) {
    GeneratorSettings& settings = request.settings;
    if (option.group == OptionGroup::passwords && request.passwordOption == nullptr) {
        request.passwordOption = &option;
    }
    if (option.group == OptionGroup::passphrases && option.id != OptionId::passphrase &&
        request.passphraseOption == nullptr) {
        request.passphraseOption = &option;
    }
    switch (option.id) {
    case OptionId::count:
        request.count = parseNumber(option, value);
        break;
    case OptionId::length:
        settings.length = parseNumber(option, value);
        break;
    case OptionId::noLowercase:
        settings.lowercase = false;
        break;
    case OptionId::noUppercase:
        settings.uppercase = false;
        break;
    case OptionId::noNumbers:
        settings.numbers = false;
        break;
    case OptionId::noSymbols:
        settings.symbols = false;
        break;
    case OptionId::allowSimilar:
        settings.avoidAmbiguous = false;
        break;
    case OptionId::noEveryGroup:
        settings.requireEveryGroup = false;
        break;
    case OptionId::passphrase:
        settings.mode = GeneratorMode::passphrase;
        break;
    case OptionId::words:
        settings.wordCount = parseNumber(option, value);
        break;
    case OptionId::separator:
        settings.separator = checkedSeparator(option, value);
        break;
    case OptionId::capitalize:
        settings.capitalizeWords = true;
        break;
    case OptionId::noNumber:
        settings.appendNumber = false;
        break;
    case OptionId::entropy:
        request.entropy = true;
        break;
    case OptionId::help:
        request.action = Request::Action::help;
        break;
    case OptionId::version:
        request.action = Request::Action::version;
        break;
    }
}

// GNU rules: an exact long name wins, otherwise an unambiguous prefix names
// the option.
const OptionEntry& findLong(std::string_view name) {
    const OptionEntry* found = nullptr;
    std::string candidates;
    for (const OptionEntry& option : options()) {
        if (option.longName == name) {
            return option;
        }
        // Without the test for an empty name, "--=x" would match every option as a prefix and be
        // called ambiguous instead of unknown.
        if (!name.empty() && option.longName.starts_with(name)) {
            candidates += (candidates.empty() ? "" : ", ") + longForm(option);
            found = found == nullptr ? &option : found;
        }
    }
    if (found == nullptr) {
        throw UsageError{"Unbekannte Option " + quoted("--" + std::string(name)) + "."};
    }
    // With a single match the list is exactly that option's long form; a second match appends ",
    // --..." and makes the texts differ. An exact name has already returned from the loop, even if
    // it is also the start of a longer one.
    if (candidates != longForm(*found)) {
        throw UsageError{"Die Option " + quoted("--" + std::string(name)) +
                         " ist mehrdeutig: " + candidates + "."};
    }
    return *found;
}

// `character` is one user-perceived character of a cluster of short options:
// an option letter, or whatever else the user typed there, named whole. What
// the separator rule would not keep as it is shows nothing, or not as itself,
// on a terminal either, so its code points are named too.
const OptionEntry& findShort(std::string_view character) {
    const std::span<const OptionEntry> all = options();
    // '\0' marks the options that have no short form.
    const auto it = character.size() == 1 && character[0] != '\0'
                        ? std::ranges::find(all, character[0], &OptionEntry::shortName)
                        : all.end();
    if (it == all.end()) {
        std::string message = "Unbekannte Option " + quoted("-" + std::string(character));
        if (cleanSeparator(character) != character) {
            message += " (" + codePointNames(character) + ")";
        }
        throw UsageError{message + "."};
    }
    return *it;
}

UsageError missingValue(const OptionEntry& option) {
    return UsageError{"Die Option " + longForm(option) + " braucht einen Wert."};
}

// Options in any order, the last one of a kind winning; --help and --version
// end the scan, so that whatever follows them is not judged.
Request parse(std::span<const std::string_view> args) {
    Request request;
    for (std::size_t i = 0; i < args.size() && request.action == Request::Action::generate; ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            if (i + 1 < args.size()) {
                throw UsageError{"Unerwartetes Argument " + quoted(args[i + 1]) + "."};
            }
            break;
        }
        if (arg.starts_with("--")) {
            const std::string_view body = arg.substr(2);
            const std::size_t equals = body.find('=');
            const OptionEntry& option = findLong(body.substr(0, equals));
            if (equals != std::string_view::npos) {
                if (!option.takesValue()) {
                    throw UsageError{"Die Option " + longForm(option) + " nimmt keinen Wert."};
                }
                apply(request, option, body.substr(equals + 1));
            } else if (option.takesValue()) {
                if (i + 1 == args.size()) {
                    throw missingValue(option);
                }
                apply(request, option, args[++i]);
            } else {
                apply(request, option, {});
            }
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            throw UsageError{"Unerwartetes Argument " + quoted(arg) + "."};
        }
        // A cluster of short options; one that takes a value takes the rest of
        // the cluster, or the next argument.
        for (std::size_t j = 1; j < arg.size();) {
            // Invalid UTF-8 comes back as U+FFFD, which names no option either.
            const std::string character = firstGraphemes(arg.substr(j), 1);
            const OptionEntry& option = findShort(character);
            ++j;
            if (!option.takesValue()) {
                apply(request, option, {});
                if (request.action != Request::Action::generate) {
                    break;
                }
                continue;
            }
            if (j < arg.size()) {
                apply(request, option, arg.substr(j));
            } else if (i + 1 < args.size()) {
                apply(request, option, args[++i]);
            } else {
                throw missingValue(option);
            }
            break;
        }
    }
    if (request.action != Request::Action::generate) {
        return request;
    }
    // Options of the other mode would be ignored: whoever gives -w without -p
    // wants a passphrase, not the password they would silently get.
    if (request.settings.mode == GeneratorMode::password && request.passphraseOption != nullptr) {
        throw UsageError{"Die Option " + longForm(*request.passphraseOption) +
                         " gilt nur für Passphrasen, zusammen mit --passphrase."};
    }
    if (request.settings.mode == GeneratorMode::passphrase && request.passwordOption != nullptr) {
        throw UsageError{"Die Option " + longForm(*request.passwordOption) +
                         " gilt nur für Passwörter, nicht zusammen mit --passphrase."};
    }
    return request;
}

// The window's words, in its order: the rating, then the estimate.
std::string entropyLine(double bits) {
    return std::string(title(SecureGenerator::strength(bits))) + " · " + entropyText(bits);
}

void report(std::ostream& err, std::string_view message) {
    err << programName << ": " << message << '\n';
    err.flush();
}

int generate(const Request& request, const RandomSource& random, std::ostream& out,
             std::ostream& err) {
    const SecureGenerator generator(random);
    // Lives outside the loop because the entropy line is worked out from the last result.
    std::string result;
    try {
        for (std::int64_t i = 0; i < request.count; ++i) {
            result = generator.generate(request.settings);
            result.push_back('\n');
            out.write(result.data(), static_cast<std::streamsize>(result.size()));
            // Ends a long run as soon as the stream fails, for instance when the reader of a pipe
            // has gone.
            if (!out) {
                return exitFailure;
            }
        }
    } catch (const GeneratorError& error) {
        // Results of earlier rounds stay valid output; flushing them first puts them ahead of the
        // message when both streams share a terminal.
        out.flush();
        report(err, error.errorDescription());
        return exitFailure;
    }
    // Buffered text may fail only now, on a full disk for example, so success is not reported
    // before this flush.
    if (!out.flush()) {
        return exitFailure;
    }
    if (request.entropy) {
        // Takes off the line break so that it does not count towards the estimate. This needs at
        // least one round of the loop, since pop_back() on an empty string is undefined.
        result.pop_back();
        err << entropyLine(generator.estimatedEntropy(result, request.settings)) << '\n';
        err.flush();
    }
    return exitSuccess;
}

} // namespace

int runCli(std::span<const std::string_view> args, const RandomSource& random, std::ostream& out,
           std::ostream& err) {
    Request request;
    try {
        request = parse(args);
    } catch (const UsageError& error) {
        report(err, error.message);
        err << quoted("lunotar-cli --help") << " zeigt alle Optionen.\n";
        err.flush();
        return exitUsage;
    }
    switch (request.action) {
    case Request::Action::help:
        out << helpText();
        break;
    case Request::Action::version:
        out << programName << ' ' << projectVersion << '\n';
        break;
    case Request::Action::generate:
        // Returns directly because generate() flushes and picks its own exit status; help and
        // version share the check below.
        return generate(request, random, out, err);
    }
    return out.flush() ? exitSuccess : exitFailure;
}

} // namespace lunotar::cli
