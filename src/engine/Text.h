#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lunotar {

// User-perceived characters (extended grapheme clusters, as ICU breaks them)
// of a UTF-8 text. Invalid UTF-8 counts as replacement characters; it never
// crashes and never reads past the text. Texts are segmented up to their first
// maximumSegmentedBytes bytes; what lies beyond is not looked at.
std::int64_t graphemeCount(std::string_view utf8);

// The first `count` grapheme clusters of `utf8`, whole; all of it when it has
// fewer, the empty text for count <= 0. Invalid sequences come back as U+FFFD.
std::string firstGraphemes(std::string_view utf8, std::int64_t count);

// Whether `utf8` is well-formed UTF-8: no stray or missing continuation bytes,
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view utf8);

// The code points of `utf8` as Unicode writes them, "U+0065 U+0301"; an
// invalid sequence as U+FFFD.
std::string codePointNames(std::string_view utf8);

// A separator a person can see and type, so that what the screen shows is what
// a copy holds. Drops control characters, line and paragraph separators,
// private use, unassigned code points and noncharacters, U+FFFC, and every
// format or default-ignorable code point (zero-width space, bidi controls,
// joiners, variation selectors, tags, fillers, …) except inside a well-formed
// emoji sequence: a joiner between pictographs, a variation selector where it
// changes an emoji's presentation (and in keycaps), tags of a flag that fonts
// know, and a non-joiner between two letters it keeps from joining. Other
// spaces (no-break, em, ideographic, …) become U+0020. Then drops clusters
// that would only join the cluster before them once their neighbours are gone,
// and clusters that cannot stand on their own between two words: they would
// join a word's letters (a mark, a vowel sign or a skin tone with no base, a
// prepended letter at the end), and show as part of the word.
// A cluster keeps at most clusterCodePointLimit code points, of which at most
// clusterNonStarterLimit combining marks, so that no separator costs more to
// lay out than an ordinary one. The result holds at most separatorGraphemeLimit
// clusters; invalid sequences come back as U+FFFD. Emoji sequences, flags,
// keycaps, right-to-left letters and accents within the limits stay as they are.
std::string cleanSeparator(std::string_view utf8);

// What cleanSeparator keeps before it cuts to separatorGraphemeLimit clusters:
// whoever must refuse rather than mend a separator compares it with this.
std::string visibleSeparator(std::string_view utf8);

inline constexpr std::int64_t separatorGraphemeLimit = 3;
// Unicode's stream-safe text format allows 30 non-starters in a row.
inline constexpr std::int64_t clusterNonStarterLimit = 30;
inline constexpr std::int64_t clusterCodePointLimit = clusterNonStarterLimit + 1;

// ICU's break iterators index with 32-bit integers.
inline constexpr std::size_t maximumSegmentedBytes = 0x7FFF'FFFF;

} // namespace lunotar
