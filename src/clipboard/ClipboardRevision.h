#pragma once

#include "clipboard/CopyToken.h"

#include <cstdint>

namespace lunotar {

// The change count the platforms' clipboards do not keep: it moves once for
// each copy of ours and once each time the clipboard stops being ours
// without a copy of ours (another program took it over, or a clear). Changes
// between other programs need no count: once the clipboard is not ours, the
// revision has already moved past that of any copy of ours.
class ClipboardRevision {
public:
    // A copy of ours: returns its token.
    CopyToken noteCopy() {
        m_owned = true;
        return CopyToken{++m_value};
    }
    // What the platform says about ownership now; moves the revision when
    // the clipboard was ours and is not any more.
    void observe(bool owned) {
        if (m_owned && !owned)
            ++m_value;
        m_owned = owned;
    }
    bool isOwned() const { return m_owned; }
    // Whether nothing has changed since the copy `token`.
    bool isCurrent(CopyToken token) const { return token.namesCopy() && token.revision == m_value; }

private:
    std::int64_t m_value = 0;
    bool m_owned = false;
};

} // namespace lunotar
