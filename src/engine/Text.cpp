#include "engine/Text.h"

#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <utility>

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

// One character break iterator, set on one text after another.
class GraphemeWalker {
public:
    // Calls visit(begin, end) with the byte range of each cluster, in order,
    // until it returns false.
    template <typename Visit>
    void forEach(std::string_view utf8, Visit visit) {
        utf8 = segmentable(utf8);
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
    BreakIterator m_iterator = characterIterator();
    OpenText m_text;
    std::string m_joined;
};

bool isIgnorable(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

// Out of place in a separator wherever they stand: Cc (NUL, tab, CR, LF, ESC,
// NEL, …), Zl and Zp, the controls that reorder the text around them, and the
// invisible format characters that always break clusters apart (zero-width
// space, soft hyphen, word joiner, U+FEFF, …). Joiners and variation selectors
// are left to the clusters they belong to.
bool isDroppedEverywhere(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL) != 0 ||
               (isIgnorable(c) &&
                u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_CONTROL);
    }
}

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
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string cleanSeparator(std::string_view utf8) {
    std::string visible;
    forEachCodePoint(utf8, [&](std::int64_t begin, std::int64_t end, UChar32 c) {
        if (!isDroppedEverywhere(c)) {
            appendDecoded(visible, slice(utf8, begin, end), c);
        }
        return true;
    });
    // Clusters are taken from the text without those code points, so that a
    // mark after a dropped tab, say, is judged where it now stands.
    GraphemeWalker clusters;
    GraphemeWalker joins;
    std::string result;
    std::int64_t kept = 0;
    clusters.forEach(visible, [&](std::int64_t begin, std::int64_t end) {
        const std::string_view cluster = withinLimits(slice(visible, begin, end));
        if (cluster.empty() || !joins.standsApart(result, cluster)) {
            return true;
        }
        result += cluster;
        return ++kept < separatorGraphemeLimit;
    });
    return result;
}

} // namespace lunotar
