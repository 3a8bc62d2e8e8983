#include "engine/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <utility>
#include <vector>

namespace lunotar {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// Opening an iterator loads and compiles ICU's break rules; that happens once,
// and every walk works on a cheap clone of this prepared one.
const UBreakIterator* prototypeIterator() {
    static const BreakIterator prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        BreakIterator iterator{ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status)};
        return U_SUCCESS(status) ? std::move(iterator) : nullptr;
    }();
    return prototype.get();
}

BreakIterator characterIterator() {
    const UBreakIterator* prototype = prototypeIterator();
    if (prototype == nullptr) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    BreakIterator clone{ubrk_clone(prototype, &status)};
    return U_SUCCESS(status) ? std::move(clone) : nullptr;
}

const std::uint8_t* bytes(std::string_view utf8) {
    return reinterpret_cast<const std::uint8_t*>(utf8.data());
}

bool isTrailByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string_view slice(std::string_view text, std::int64_t begin, std::int64_t end) {
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// The longest prefix that ICU's 32-bit indices reach, ending where a code point
// (or an ill-formed byte) begins; a run of more than three trail bytes cannot
// belong to one sequence, so three steps back always suffice.
std::string_view segmentable(std::string_view utf8) {
    if (utf8.size() <= maximumSegmentedBytes) {
        return utf8;
    }
    std::size_t length = maximumSegmentedBytes;
    for (int step = 0; step < 3 && isTrailByte(utf8[length]); ++step) {
        --length;
    }
    return utf8.substr(0, length);
}

// Calls visit(begin, end, codePoint) for each code point, in order, until it
// returns false; an ill-formed sequence comes as U+FFFD, by the substitution
// rule that the segmentation applies too.
template <typename Visit>
void forEachCodePoint(std::string_view utf8, Visit visit) {
    const std::uint8_t* s = bytes(utf8);
    const auto length = static_cast<std::int64_t>(utf8.size());
    for (std::int64_t i = 0; i < length;) {
        const std::int64_t begin = i;
        UChar32 c = 0;
        // ICU's macro advances the index itself.
        // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions)
        U8_NEXT_OR_FFFD(s, i, length, c);
        if (!visit(begin, i, c)) {
            return;
        }
    }
}

// Appends the sequence that decoded to `c`: unchanged when valid, U+FFFD when not.
void appendDecoded(std::string& out, std::string_view sequence, UChar32 c) {
    if (c == 0xFFFD) {
        out += "\xEF\xBF\xBD";
    } else {
        out += sequence;
    }
}

struct OpenText {
    UText text = UTEXT_INITIALIZER;
    OpenText() = default;
    OpenText(const OpenText&) = delete;
    OpenText& operator=(const OpenText&) = delete;
    ~OpenText() { utext_close(&text); }
};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// The clusters of an ASCII text, without ICU: every character is one, except
// that CR LF is one together (UAX #29, GB3 and GB999; no ASCII character is
// an extender, a prepend, a spacing mark or a joiner). A generated password
// is ASCII, so the window's first frame never loads ICU's break data.
template <typename Visit>
void forEachAsciiCluster(std::string_view ascii, Visit visit) {
    std::size_t start = 0;
    while (start < ascii.size()) {
        std::size_t end = start + 1;
        if (ascii[start] == '\r' && end < ascii.size() && ascii[end] == '\n')
            ++end;
        if (!visit(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)))
            return;
        start = end;
    }
}

// One character break iterator, set on one text after another; opened with
// the first text that is not ASCII.
class GraphemeWalker {
public:
    // Calls visit(begin, end) with the byte range of each cluster, in order,
    // until it returns false.
    template <typename Visit>
    void forEach(std::string_view utf8, Visit visit) {
        utf8 = segmentable(utf8);
        if (isAscii(utf8)) {
            forEachAsciiCluster(utf8, visit);
            return;
        }
        if (!m_opened) {
            m_iterator = characterIterator();
            m_opened = true;
        }
        UErrorCode status = U_ZERO_ERROR;
        if (m_iterator) {
            utext_openUTF8(&m_text.text, utf8.data(), static_cast<std::int64_t>(utf8.size()),
                           &status);
            ubrk_setUText(m_iterator.get(), &m_text.text, &status);
        }
        if (!m_iterator || U_FAILURE(status)) {
            // Without ICU's break data (a broken installation) the best remaining
            // answer is one cluster per code point.
            forEachCodePoint(utf8, [&](std::int64_t begin, std::int64_t end, UChar32) {
                return visit(begin, end);
            });
            return;
        }
        std::int32_t start = 0;
        for (std::int32_t end = ubrk_next(m_iterator.get()); end != UBRK_DONE;
             end = ubrk_next(m_iterator.get())) {
            if (!visit(start, end)) {
                return;
            }
            start = end;
        }
    }

    // Whether `cluster` begins a cluster of its own after `text`. Once what stood
    // between them is gone, a mark or a regional indicator may join text's last
    // cluster instead.
    bool standsApart(std::string_view text, std::string_view cluster) {
        if (text.empty()) {
            return true;
        }
        m_joined.assign(text);
        m_joined += cluster;
        std::int64_t lastStart = 0;
        forEach(m_joined, [&lastStart](std::int64_t begin, std::int64_t) {
            lastStart = begin;
            return true;
        });
        return std::cmp_equal(lastStart, text.size());
    }

private:
    BreakIterator m_iterator;
    bool m_opened = false;
    OpenText m_text;
    std::string m_joined;
};

bool isIgnorable(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool has(UChar32 c, UProperty property) {
    return u_hasBinaryProperty(c, property) != 0;
}

// The code points that emoji sequences are built from and that the rule
// below names one by one; everything else it asks ICU about.
constexpr UChar32 space = 0x0020;
constexpr UChar32 zeroWidthNonJoiner = 0x200C;
constexpr UChar32 zeroWidthJoiner = 0x200D;
constexpr UChar32 combiningKeycap = 0x20E3;
constexpr UChar32 textPresentation = 0xFE0E;
constexpr UChar32 emojiPresentation = 0xFE0F;
constexpr UChar32 languageTag = 0xE0001;
constexpr UChar32 cancelTag = 0xE007F;
// A symbol (So), not a space separator, so no property marks it; it draws
// exactly like a space.
constexpr UChar32 braillePatternBlank = 0x2800;
// Drawn as a box: it stands for an object the text does not hold.
constexpr UChar32 objectReplacement = 0xFFFC;

// Private use, unassigned code points (noncharacters among them), control
// characters, line and paragraph separators: none shows the same glyph
// everywhere, most show a box or nothing.
bool isDroppedEverywhere(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
        return true;
    default:
        return c == objectReplacement;
    }
}

// Spaces that look like U+0020 but are not (no-break space, em space,
// ideographic space, …): whoever pastes one means a space, and U+0020 is
// the one a person can type again.
bool looksLikeSpace(UChar32 c) {
    return c != space && (u_charType(c) == U_SPACE_SEPARATOR || c == braillePatternBlank);
}

// What shows nothing by itself: default-ignorable code points (joiners,
// variation selectors, tags, fillers, …) and format characters (Cf: bidi
// controls, U+FFF9–U+FFFB, …). They stay only where they change what is seen.
bool isInvisible(UChar32 c) {
    return isIgnorable(c) || u_charType(c) == U_FORMAT_CHAR;
}

bool isTagSpec(UChar32 c) {
    return ublock_getCode(c) == UBLOCK_TAGS && c != languageTag && c != cancelTag;
}

bool isRgiTagSequence(const std::vector<UChar32>& codePoints) {
    std::u16string utf16;
    for (const UChar32 c : codePoints) {
        std::array<UChar, 2> units{};
        std::int32_t length = 0;
        U16_APPEND_UNSAFE(units.data(), length, c);
        utf16.append(units.data(), static_cast<std::size_t>(length));
    }
    return u_stringHasBinaryProperty(utf16.data(), static_cast<std::int32_t>(utf16.size()),
                                     UCHAR_RGI_EMOJI_TAG_SEQUENCE) != 0;
}

bool joinsToFollowing(UChar32 c) {
    const auto type = u_getIntPropertyValue(c, UCHAR_JOINING_TYPE);
    return type == U_JT_DUAL_JOINING || type == U_JT_LEFT_JOINING;
}

bool joinsToPreceding(UChar32 c) {
    const auto type = u_getIntPropertyValue(c, UCHAR_JOINING_TYPE);
    return type == U_JT_DUAL_JOINING || type == U_JT_RIGHT_JOINING;
}

struct DecodedCodePoint {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    UChar32 c = 0;
};

std::vector<DecodedCodePoint> decode(std::string_view utf8) {
    std::vector<DecodedCodePoint> decoded;
    forEachCodePoint(utf8, [&](std::int64_t begin, std::int64_t end, UChar32 c) {
        decoded.push_back({begin, end, c});
        return true;
    });
    return decoded;
}

// The emoji element (UTS #51: a base with at most one modification) that the
// last kept code point belongs to, if any.
struct EmojiElement {
    UChar32 base = 0;
    bool modified = false;

    bool isOpen() const { return base != 0; }
};

// A variation selector counts only where it changes the base's presentation:
// VS16 turns a text-style emoji into an emoji picture, VS15 the other way.
// Keycap bases (digits, '#', '*') take VS16 only inside a keycap.
bool takesVariation(const EmojiElement& element, UChar32 selector, UChar32 next) {
    if (!element.isOpen() || element.modified || !has(element.base, UCHAR_EMOJI)) {
        return false;
    }
    const bool pictureByDefault = has(element.base, UCHAR_EMOJI_PRESENTATION);
    if (selector == textPresentation) {
        return pictureByDefault;
    }
    if (has(element.base, UCHAR_EMOJI_COMPONENT)) {
        return next == combiningKeycap;
    }
    return !pictureByDefault;
}

// The separator with every code point that cannot be seen or typed dropped
// and look-alike spaces made U+0020; invisible code points stay only inside
// well-formed emoji sequences (and a non-joiner where it keeps two letters
// apart).
std::string visibleText(std::string_view utf8) {
    const std::vector<DecodedCodePoint> codePoints = decode(utf8);
    const auto nextAfter = [&codePoints](std::size_t i) {
        return i + 1 < codePoints.size() ? codePoints[i + 1].c : UChar32{0};
    };
    std::string visible;
    EmojiElement element;
    UChar32 lastKept = 0;
    const auto keep = [&](std::size_t i) {
        appendDecoded(visible, slice(utf8, codePoints[i].begin, codePoints[i].end),
                      codePoints[i].c);
        lastKept = codePoints[i].c;
    };
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        const UChar32 c = codePoints[i].c;
        if (isDroppedEverywhere(c)) {
            continue;
        }
        if (looksLikeSpace(c)) {
            visible += ' ';
            lastKept = space;
            element = {};
            continue;
        }
        if (!isInvisible(c)) {
            if (has(c, UCHAR_EMOJI_MODIFIER) && element.isOpen() && !element.modified &&
                has(element.base, UCHAR_EMOJI_MODIFIER_BASE)) {
                element.modified = true;
            } else if (has(c, UCHAR_EMOJI)) {
                element = {c, false};
            } else {
                element = {};
            }
            keep(i);
            continue;
        }
        if (c == textPresentation || c == emojiPresentation) {
            if (takesVariation(element, c, nextAfter(i))) {
                element.modified = true;
                keep(i);
            }
        } else if (c == zeroWidthJoiner) {
            if (element.isOpen() && has(element.base, UCHAR_EXTENDED_PICTOGRAPHIC) &&
                has(nextAfter(i), UCHAR_EXTENDED_PICTOGRAPHIC)) {
                element = {};
                keep(i);
            }
        } else if (c == zeroWidthNonJoiner) {
            if (joinsToFollowing(lastKept) && joinsToPreceding(nextAfter(i))) {
                keep(i);
            }
        } else if (isTagSpec(c) && element.isOpen() && !element.modified) {
            // A tag sequence shows as its base alone unless it is one that
            // fonts know (the flags of England, Scotland and Wales): only
            // those keep their tags.
            std::size_t end = i;
            std::vector<UChar32> sequence{element.base};
            while (end < codePoints.size() && isTagSpec(codePoints[end].c)) {
                sequence.push_back(codePoints[end++].c);
            }
            if (end < codePoints.size() && codePoints[end].c == cancelTag) {
                sequence.push_back(cancelTag);
                if (isRgiTagSequence(sequence)) {
                    for (; i <= end; ++i) {
                        keep(i);
                    }
                    --i;
                    element.modified = true;
                }
            }
        }
    }
    return visible;
}

// Words and numbers begin and end with ASCII letters and digits, which all
// break alike: one stands for them.
constexpr std::string_view wordEdge = "a";

bool isNonStarter(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return u_getCombiningClass(c) != 0 || type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// The cluster cut to the code point limits; the empty text when what is left
// of it shows nothing (only default-ignorable code points).
std::string_view withinLimits(std::string_view cluster) {
    std::int64_t codePoints = 0;
    std::int64_t nonStarters = 0;
    std::int64_t end = 0;
    bool shows = false;
    forEachCodePoint(cluster, [&](std::int64_t, std::int64_t next, UChar32 c) {
        if (++codePoints > clusterCodePointLimit ||
            (isNonStarter(c) && ++nonStarters > clusterNonStarterLimit)) {
            return false;
        }
        shows = shows || !isIgnorable(c);
        end = next;
        return true;
    });
    return shows ? cluster.substr(0, static_cast<std::size_t>(end)) : std::string_view{};
}

} // namespace

std::int64_t graphemeCount(std::string_view utf8) {
    std::int64_t count = 0;
    GraphemeWalker().forEach(utf8, [&count](std::int64_t, std::int64_t) {
        ++count;
        return true;
    });
    return count;
}

std::string firstGraphemes(std::string_view utf8, std::int64_t count) {
    if (count <= 0) {
        return {};
    }
    std::int64_t prefixEnd = 0;
    GraphemeWalker().forEach(utf8, [&](std::int64_t, std::int64_t end) {
        prefixEnd = end;
        return --count > 0;
    });
    std::string result;
    result.reserve(static_cast<std::size_t>(prefixEnd));
    forEachCodePoint(slice(utf8, 0, prefixEnd),
                     [&](std::int64_t begin, std::int64_t end, UChar32 c) {
                         appendDecoded(result, slice(utf8, begin, end), c);
                         return true;
                     });
    return result;
}

bool isValidUtf8(std::string_view utf8) {
    const std::uint8_t* s = bytes(utf8);
    const auto length = static_cast<std::int64_t>(utf8.size());
    for (std::int64_t i = 0; i < length;) {
        UChar32 c = 0;
        // ICU's macro advances the index itself.
        // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions)
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string codePointNames(std::string_view utf8) {
    std::string names;
    forEachCodePoint(utf8, [&names](std::int64_t, std::int64_t, UChar32 c) {
        std::array<char, 16> name{};
        std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned int>(c));
        names += names.empty() ? "" : " ";
        names += name.data();
        return true;
    });
    return names;
}

namespace {

// The separator rule, keeping at most `limit` clusters.
std::string keptClusters(std::string_view utf8, std::int64_t limit) {
    // Clusters are taken from the text without those code points, so that a
    // mark after a dropped tab, say, is judged where it now stands.
    const std::string visible = visibleText(utf8);
    GraphemeWalker clusters;
    GraphemeWalker joins;
    std::string result;
    // Where the last kept cluster begins: whether the next one joins it
    // depends on nothing before it (every rule that looks back stops at a
    // break), so a long separator costs no more per cluster than a short one.
    std::size_t lastStart = 0;
    std::int64_t kept = 0;
    clusters.forEach(visible, [&](std::int64_t begin, std::int64_t end) {
        const std::string_view cluster = withinLimits(slice(visible, begin, end));
        // The separator follows a word and precedes a word or the number: a
        // cluster that would join their letters or digits (a mark with no base
        // of its own, a prepended letter at the end) shows as part of a word.
        const std::string_view before =
            result.empty() ? wordEdge : std::string_view(result).substr(lastStart);
        if (cluster.empty() || !joins.standsApart(before, cluster) ||
            !joins.standsApart(cluster, wordEdge)) {
            return true;
        }
        lastStart = result.size();
        result += cluster;
        return ++kept < limit;
    });
    // A cut can leave a joiner with nothing after it to join.
    return visibleText(result);
}

} // namespace

std::string cleanSeparator(std::string_view utf8) {
    return keptClusters(utf8, separatorGraphemeLimit);
}

std::string visibleSeparator(std::string_view utf8) {
    return keptClusters(utf8, std::numeric_limits<std::int64_t>::max());
}

} // namespace lunotar
