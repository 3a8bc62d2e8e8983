#include "engine/Text.h"

#include "engine/TextInternals.h"

#include <algorithm>
#include <memory>
#include <unicode/ubrk.h>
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
// and every call works on a cheap clone of this prepared one.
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

struct OpenText {
    UText text = UTEXT_INITIALIZER;
    ~OpenText() { utext_close(&text); }
};

// Calls visit(begin, end) with the byte range of each cluster, in order, until
// it returns false.
template <typename Visit>
void forEachGrapheme(std::string_view utf8, std::size_t windowBytes, Visit visit) {
    BreakIterator iterator = characterIterator();
    if (!iterator) {
        // Without ICU's break data (a broken installation) the best remaining
        // answer is one cluster per code point.
        forEachCodePoint(
            utf8, [&](std::int64_t begin, std::int64_t end, UChar32) { return visit(begin, end); });
        return;
    }
    windowBytes = std::clamp<std::size_t>(windowBytes, 4, detail::graphemeWindowBytes);
    OpenText window;
    std::size_t position = 0;
    while (position < utf8.size()) {
        std::size_t length = utf8.size() - position;
        const bool lastWindow = length <= windowBytes;
        if (!lastWindow) {
            // End the window where a code point (or an ill-formed byte) begins, so
            // that no sequence is cut; a run of more than three trail bytes cannot
            // belong to one sequence, so three steps back always suffice.
            length = windowBytes;
            for (int step = 0; step < 3 && isTrailByte(utf8[position + length]); ++step) {
                --length;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&window.text, utf8.data() + position, static_cast<std::int64_t>(length),
                       &status);
        ubrk_setUText(iterator.get(), &window.text, &status);
        if (U_FAILURE(status)) {
            return;
        }
        const auto offset = static_cast<std::int64_t>(position);
        std::int32_t start = 0;
        for (std::int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE;
             end = ubrk_next(iterator.get())) {
            // The window's end is no real boundary: its last cluster may go on in
            // the next window, which therefore starts at that cluster again.
            if (!lastWindow && std::cmp_equal(end, length) && start > 0) {
                break;
            }
            if (!visit(offset + start, offset + end)) {
                return;
            }
            start = end;
        }
        if (start == 0) {
            return;
        }
        position += static_cast<std::size_t>(start);
    }
}

// Copies valid sequences and writes U+FFFD for each ill-formed one.
std::string withReplacementCharacters(std::string_view utf8) {
    std::string result;
    result.reserve(utf8.size());
    forEachCodePoint(utf8, [&](std::int64_t begin, std::int64_t end, UChar32 c) {
        if (c == 0xFFFD)
            result += "\xEF\xBF\xBD";
        else
            result.append(utf8.substr(static_cast<std::size_t>(begin),
                                      static_cast<std::size_t>(end - begin)));
        return true;
    });
    return result;
}

} // namespace

namespace detail {

std::int64_t graphemeCount(std::string_view utf8, std::size_t windowBytes) {
    std::int64_t count = 0;
    forEachGrapheme(utf8, windowBytes, [&count](std::int64_t, std::int64_t) {
        ++count;
        return true;
    });
    return count;
}

std::string firstGraphemes(std::string_view utf8, std::int64_t count, std::size_t windowBytes) {
    if (count <= 0) {
        return {};
    }
    std::int64_t prefixEnd = 0;
    forEachGrapheme(utf8, windowBytes, [&](std::int64_t, std::int64_t end) {
        prefixEnd = end;
        return --count > 0;
    });
    return withReplacementCharacters(utf8.substr(0, static_cast<std::size_t>(prefixEnd)));
}

} // namespace detail

std::int64_t graphemeCount(std::string_view utf8) {
    return detail::graphemeCount(utf8, detail::graphemeWindowBytes);
}

std::string firstGraphemes(std::string_view utf8, std::int64_t count) {
    return detail::firstGraphemes(utf8, count, detail::graphemeWindowBytes);
}

} // namespace lunotar
