#pragma once

#include "clipboard/CopyToken.h"

#include <QObject>

namespace lunotar {

// Whether a clear of our last copy is still to come. The process waits on
// this, not on its timers, after the main window has closed: the copy
// feedback's timer holds nothing, and once our copy is cleared, or gone
// because another program copied, nothing is left to wait for.
class PendingClear : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isPending() const { return m_copy.namesCopy(); }

    // A clear of `copy` is to come; it replaces any earlier one, whose copy is
    // no longer on the clipboard.
    void expect(CopyToken copy) { m_copy = copy; }
    // No clear of `copy` is to come any more. Settling an earlier copy
    // changes nothing.
    void settle(CopyToken copy) {
        if (!copy.namesCopy() || copy != m_copy)
            return;
        m_copy = {};
        emit settled();
    }

signals:
    // isPending() has just turned false.
    void settled();

private:
    CopyToken m_copy;
};

} // namespace lunotar
