#pragma once

// Grapheme segmentation with an explicit window size. ICU's break iterators
// index with 32-bit integers, so texts are walked in windows; tests use small
// windows to check that the seams between windows change no result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lunotar::detail {

// What the public functions use: well inside ICU's 32-bit index range.
inline constexpr std::size_t graphemeWindowBytes = std::size_t{1} << 30;

// Windows must hold at least one cluster and the start of the next one; a
// cluster longer than a window minus 3 bytes may be split at the seam.
std::int64_t graphemeCount(std::string_view utf8, std::size_t windowBytes);
std::string firstGraphemes(std::string_view utf8, std::int64_t count, std::size_t windowBytes);

} // namespace lunotar::detail
