#pragma once

#include <QObject>
#include <cstdint>

namespace lunotar {

// Whether a clear of our last copy is still to come. The process waits on
// this, not on its timers, after the main window has closed: the copy
// feedback's timer holds nothing, and once our copy is cleared, or gone
// because another program copied, nothing is left to wait for.
class PendingClear : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isPending() const { return m_copy != 0; }

    // A clear of `copy` (a copy's revision, never 0) is to come; it replaces
    // any earlier one, whose copy is no longer on the clipboard.
    void expect(std::int64_t copy) { m_copy = copy; }
    // No clear of `copy` is to come any more. Settling an earlier copy
    // changes nothing.
    void settle(std::int64_t copy) {
        if (copy == 0 || copy != m_copy)
            return;
        m_copy = 0;
        emit settled();
    }

signals:
    // isPending() has just turned false.
    void settled();

private:
    std::int64_t m_copy = 0;
};

} // namespace lunotar
