/*
 * Keeps the table of command-line options and derives texts from it: the help, the number ranges
 * and the word lists of the bash completion. helpText() walks the group headings and has
 * helpLine() lay out each matching row, while bashCompletion() fills a template with the words
 * optionWords() gathers. options() hands out the same rows, so a changed row reaches the help, the
 * completion and callers of options() together. The table is constant and the functions share no
 * other state, so they can be called in any order.
 */
#include "cli/CliOptions.h"

#include "engine/GeneratorSettings.h"
#include "engine/SecureGenerator.h"
#include "engine/Text.h"

#include <array>

namespace lunotar::cli {

namespace {

// The separator's help line names its limit in words.
static_assert(separatorGraphemeLimit == 3);

// The size has to follow the number of rows: one row too many does not compile, but one too few
// leaves an empty row at the end, which would show up as a bare "--". Default texts are functions
// without captures, so they fit the plain function pointer. Those for the count, length, words,
// separator and symbols read the engine's or the header's values when called, so the help follows
// a changed default; the others are fixed words to keep in step by hand.
constexpr std::array<OptionEntry, 16> optionTable{{
    {OptionId::count, "count", 'n', "ANZAHL", NumberRange{1, 10'000'000}, OptionGroup::general,
     "so viele Ergebnisse", [] { return std::to_string(defaultCount); }},
    {OptionId::entropy, "entropy", 'e', "", std::nullopt, OptionGroup::general,
     "danach Schätzung und Bewertung auf der Standardfehlerausgabe", nullptr},
    {OptionId::help, "help", 'h', "", std::nullopt, OptionGroup::general,
     "diese Hilfe zeigen und beenden", nullptr},
    {OptionId::version, "version", '\0', "", std::nullopt, OptionGroup::general,
     "Version zeigen und beenden", nullptr},
    {OptionId::length, "length", 'l', "LÄNGE", NumberRange{1, 1024}, OptionGroup::passwords,
     "Zeichen je Passwort", [] { return std::to_string(GeneratorSettings{}.length); }},
    {OptionId::noLowercase, "no-lowercase", '\0', "", std::nullopt, OptionGroup::passwords,
     "ohne Kleinbuchstaben", [] { return std::string("mit a–z"); }},
    {OptionId::noUppercase, "no-uppercase", '\0', "", std::nullopt, OptionGroup::passwords,
     "ohne Großbuchstaben", [] { return std::string("mit A–Z"); }},
    {OptionId::noNumbers, "no-numbers", '\0', "", std::nullopt, OptionGroup::passwords,
     "ohne Ziffern", [] { return std::string("mit 0–9"); }},
    {OptionId::noSymbols, "no-symbols", '\0', "", std::nullopt, OptionGroup::passwords,
     "ohne Sonderzeichen", [] { return std::string("mit ").append(SecureGenerator::symbols); }},
    {OptionId::allowSimilar, "allow-similar", '\0', "", std::nullopt, OptionGroup::passwords,
     "auch ähnlich aussehende Zeichen wie l, 1, O, 0", [] { return std::string("ohne"); }},
    {OptionId::noEveryGroup, "no-every-group", '\0', "", std::nullopt, OptionGroup::passwords,
     "nicht jede Gruppe mindestens einmal", [] { return std::string("jede Gruppe"); }},
    {OptionId::passphrase, "passphrase", 'p', "", std::nullopt, OptionGroup::passphrases,
     "Passphrasen statt Passwörter", nullptr},
    {OptionId::words, "words", 'w', "ANZAHL", NumberRange{1, 100}, OptionGroup::passphrases,
     "Wörter je Passphrase", [] { return std::to_string(GeneratorSettings{}.wordCount); }},
    {OptionId::separator, "separator", 's', "TEXT", std::nullopt, OptionGroup::passphrases,
     "Trennzeichen, höchstens 3 sichtbare Zeichen",
     [] { return quoted(GeneratorSettings{}.separator); }},
    {OptionId::capitalize, "capitalize", 'c', "", std::nullopt, OptionGroup::passphrases,
     "Wörter mit großem Anfangsbuchstaben", [] { return std::string("klein"); }},
    {OptionId::noNumber, "no-number", '\0', "", std::nullopt, OptionGroup::passphrases,
     "ohne angehängte Zahl von 0 bis 99", [] { return std::string("mit Zahl"); }},
}};

struct GroupHeading {
    OptionGroup group;
    std::string_view title;
};

// A group needs a row here to appear in the help: options of a group without a heading would still
// be in options() and the completion, but helpText() would skip them.
constexpr std::array<GroupHeading, 3> groupHeadings{{
    {OptionGroup::general, "Allgemein"},
    {OptionGroup::passwords, "Passwörter (Vorgabe)"},
    {OptionGroup::passphrases, "Passphrasen"},
}};

// Where the help lines start, counted in characters, not bytes ("LÄNGE").
constexpr std::size_t helpColumn = 25;

// Counts code points in valid UTF-8, so "LÄNGE" gives 5 although it has 6 bytes: the second byte
// of Ä is 0x84, and 0x84 & 0xC0 is 0x80.
std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char byte : utf8) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) {
            ++count;
        }
    }
    return count;
}

std::string helpLine(const OptionEntry& option) {
    std::string line = "  ";
    // Four spaces stand in for a missing "-n, ", so the long names line up either way.
    line += option.shortName != '\0' ? std::string{'-', option.shortName, ',', ' '} : "    ";
    line += "--";
    line += option.longName;
    if (option.takesValue()) {
        line += "=";
        line += option.valueName;
    }
    // Pads up to helpColumn, or by one space where the left part is too long, so name and help
    // never touch. "  -n, --count=ANZAHL" has 20 characters and gets 5 spaces.
    line.append(helpColumn > characters(line) + 1 ? helpColumn - characters(line) : 1, ' ');
    line += option.help;
    std::string note;
    if (option.range) {
        note = rangeText(*option.range);
    }
    if (option.defaultText != nullptr) {
        // The range comes first, so the count's note reads "1 bis 10000000; Vorgabe: 1"; a row
        // with neither part gets no parentheses.
        note += note.empty() ? "Vorgabe: " : "; Vorgabe: ";
        note += option.defaultText();
    }
    if (!note.empty()) {
        line += " (" + note + ")";
    }
    return line + "\n";
}

// The long forms, then the short ones, joined by `between`: "--count | --length | -n | -l"
// for a case pattern, or the words to complete.
std::string optionWords(bool valueTakersOnly, std::string_view between) {
    std::string words;
    // The separator goes before each word but the first, so the list neither starts nor ends with
    // one.
    const auto add = [&](const std::string& word) {
        words += words.empty() ? std::string_view() : between;
        words += word;
    };
    for (const OptionEntry& option : optionTable) {
        if (!valueTakersOnly || option.takesValue()) {
            add(std::string("--").append(option.longName));
        }
    }
    for (const OptionEntry& option : optionTable) {
        // Options without a short form must be skipped, or a NUL character would end up in the
        // script. With valueTakersOnly this pass adds -n, -l, -w and -s.
        if (option.shortName != '\0' && (!valueTakersOnly || option.takesValue())) {
            add(std::string{'-', option.shortName});
        }
    }
    return words;
}

} // namespace

std::string quoted(std::string_view text) {
    std::string result = "„";
    result += text;
    result += "“";
    return result;
}

std::string rangeText(const NumberRange& range) {
    return std::to_string(range.minimum) + " bis " + std::to_string(range.maximum);
}

std::span<const OptionEntry> options() {
    return optionTable;
}

std::string helpText() {
    const GeneratorSettings defaults;
    std::string text;
    text += "Aufruf: ";
    text += programName;
    text += " [OPTION]...\n";
    text += "Erzeugt sichere Passwörter oder Passphrasen, eines pro Zeile auf der "
            "Standardausgabe.\n";
    text += "Ohne Optionen: ein Passwort mit " + std::to_string(defaults.length) +
            " Zeichen aus allen vier Gruppen.\n";
    for (const GroupHeading& heading : groupHeadings) {
        text += "\n";
        text += heading.title;
        text += ":\n";
        for (const OptionEntry& option : optionTable) {
            // Scanning the whole table for each heading keeps the table's order within a group,
            // even if its rows are not adjacent.
            if (option.group == heading.group) {
                text += helpLine(option);
            }
        }
    }
    text += "\nDie Optionen für Passwörter gelten nur ohne --passphrase, die für Passphrasen "
            "nur mit.\n";
    text += "\nExit-Status: 0 bei Erfolg, 1 wenn die Erzeugung fehlschlägt, 2 bei falschem "
            "Aufruf.\n";
    return text;
}

std::string bashCompletion(std::string_view script) {
    std::string result(script);
    const auto fill = [&result](std::string_view placeholder, const std::string& words) {
        // Only the first occurrence is replaced, and a script without the placeholder stays as it
        // is. The order of the two fills does not matter, since "@OPTIONS@" does not occur inside
        // "@VALUE_OPTIONS@".
        const std::size_t at = result.find(placeholder);
        if (at != std::string::npos) {
            result.replace(at, placeholder.size(), words);
        }
    };
    fill("@VALUE_OPTIONS@", optionWords(true, " | "));
    fill("@OPTIONS@", optionWords(false, " "));
    return result;
}

} // namespace lunotar::cli
