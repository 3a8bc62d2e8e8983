#pragma once

#include <QMimeData>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace lunotar {

// The general clipboard (never the X11 primary selection) with a change count.
//
// Linux clipboards keep no count, so implementations keep a revision that moves
// on each of our own writes (clearContents() included) and each time another
// program takes the clipboard over from us. The revision read right after a write
// therefore differs from every revision read after any later change, ours or
// another program's, and stays the same while nothing writes.
//
// What happens to the clipboard when the main window closes or the program
// quits is decided by AppLifetime alone; a service only says what it can do
// then (clearsWithoutWindow(), releaseOwnCopy()).
class ClipboardService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ClipboardService() override = default;

    virtual void clearContents() = 0;
    // Plain text, marked as secretText() marks it.
    virtual void writeText(const QString& text) = 0;
    virtual std::int64_t changeCount() const = 0;
    // True while the clipboard still holds what our last writeText() put there.
    virtual bool holdsOwnCopy() const = 0;

    // The clearing check of a copy: empties the clipboard only when nothing has
    // been written since the write that left `revision`, and it is still ours.
    virtual void clearIfUnchanged(std::int64_t revision) {
        if (changeCount() == revision)
            releaseOwnCopy();
    }

    // Whether our copy can still be emptied once the main window is gone.
    // Where it cannot (a compositor that takes changes only from the focused
    // window), the copy has to go while the window is still there.
    virtual bool clearsWithoutWindow() const { return true; }

    // Empties the clipboard if it still holds our copy, and leaves anything
    // another program put there. Also the last chance to clear: it may be
    // called while the window or the whole program is going away.
    virtual void releaseOwnCopy() {
        if (holdsOwnCopy())
            clearContents();
    }

    // Text with x-kde-passwordManagerHint=secret, read by KDE's Klipper and
    // other clipboard managers, which then keep it out of their history.
    static std::unique_ptr<QMimeData> secretText(const QString& text) {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        return data;
    }
};

} // namespace lunotar
