#pragma once

#include <cstdint>

namespace lunotar {

// Names one copy of ours. A later copy, ours or another program's, never gets
// the token of an earlier one, so a clear by token can only ever empty the copy
// it was meant for.
struct CopyToken {
    // The revision the clipboard had right after the copy; 0 names no copy.
    std::int64_t revision = 0;

    bool namesCopy() const { return revision != 0; }

    friend bool operator==(const CopyToken&, const CopyToken&) = default;
};

} // namespace lunotar
