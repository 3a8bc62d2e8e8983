#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace lunotar {

// The general clipboard (never the X11 primary selection) with a change count.
//
// Linux clipboards keep no count, so implementations keep a revision that moves
// on each of our own writes (clearContents() included) and each time another
// program takes the clipboard over from us. The revision read right after a write
// therefore differs from every revision read after any later change, ours or
// another program's, and stays the same while nothing writes.
class ClipboardService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ClipboardService() override = default;

    virtual void clearContents() = 0;
    // Plain text, marked with x-kde-passwordManagerHint=secret so that
    // clipboard managers that honour it keep it out of their history.
    virtual void writeText(const QString& text) = 0;
    virtual std::int64_t changeCount() const = 0;
    // True while the clipboard still holds what our last writeText() put there.
    virtual bool holdsOwnCopy() const = 0;

    // The clearing check of a copy: empties the clipboard only when nothing has
    // been written since the write that left `revision`, and it is still ours.
    virtual void clearIfUnchanged(std::int64_t revision) {
        if (changeCount() == revision && holdsOwnCopy())
            clearContents();
    }
};

} // namespace lunotar
