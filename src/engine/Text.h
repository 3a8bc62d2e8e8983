#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lunotar {

// User-perceived characters (extended grapheme clusters, as ICU breaks them)
// of a UTF-8 text. Invalid UTF-8 counts as replacement characters; it never
// crashes and never reads past the text.
std::int64_t graphemeCount(std::string_view utf8);

// The first `count` grapheme clusters of `utf8`, whole; all of it when it has
// fewer, the empty text for count <= 0. Invalid sequences come back as U+FFFD.
std::string firstGraphemes(std::string_view utf8, std::int64_t count);

} // namespace lunotar
