#pragma once

#include "clipboard/CopyToken.h"
#include "clipboard/PendingClear.h"

#include <QObject>
#include <QString>

namespace lunotar {

// A clipboard history in the session that keeps our copies and that the
// service cannot keep them from.
struct CopyKeeper {
    // Where the user turns it off: in the history's own settings, or where
    // the session starts it (a watcher started from a compositor's
    // configuration has no settings).
    enum class Off { inItsSettings, whereTheSessionStartsIt };

    // As people know it ("Clipman"); empty where no such program is known.
    QString name;
    Off off = Off::inItsSettings;

    bool isKnown() const { return !name.isEmpty(); }
    bool operator==(const CopyKeeper&) const = default;
};

// The general clipboard (never the X11 primary selection), as the program
// uses it: each copy returns its token, and a clear empties the clipboard only
// while it still holds that very copy.
//
// Linux clipboards keep no change count. Implementations keep a revision that
// moves on each copy of ours and each time another program takes the
// clipboard over from us (ClipboardRevision); a token is the revision of its
// copy.
//
// What happens to the clipboard when the main window closes or the program
// quits is decided by AppLifetime alone. A service only says whether it can
// clear while none of our windows has the focus or exists
// (canClearInBackground(), a plain answer that never waits), and keeps
// pendingClear() up to date: whether a clear of ours is still to come.
class ClipboardService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ClipboardService() override = default;

    // Puts `text` on the clipboard as plain text, with the password hint and
    // a marker of this copy (CopyMarker). The token is also lastCopy() from
    // now on, and pendingClear() expects its clear.
    virtual CopyToken copy(const QString& text) = 0;
    // The deadline of the copy `token`: empties the clipboard if it still
    // holds that copy, and leaves anything another program put there. It
    // may be called while the window or the whole program is going away.
    virtual void clear(CopyToken token) = 0;
    // The last chance to clear lastCopy(): the main window is going away
    // where canClearInBackground() is false, or the program quits. A service
    // that would wait for the focus tries at once instead.
    virtual void clearOnQuit() { clear(lastCopy()); }
    // Whether the clipboard still holds the copy `token`.
    virtual bool holds(CopyToken token) const = 0;
    // Whether clear() works while none of our windows has the focus, or
    // exists. Where it does not, a copy has to be cleared while the window
    // is still there. Asked when the main window closes: it must answer at
    // once.
    virtual bool canClearInBackground() const = 0;

    CopyToken lastCopy() const { return m_lastCopy; }
    const PendingClear& pendingClear() const { return m_pendingClear; }
    // The history that keeps our copies, where one runs that the service
    // cannot keep them from: the window says so beside its promise to empty
    // the clipboard.
    const CopyKeeper& keeper() const { return m_keeper; }

signals:
    void keeperChanged();

protected:
    // Implementations call these: noteCopy() from copy(), noteSettled() once
    // no clear of `token` is to come any more (done, or the copy is gone).
    void noteCopy(CopyToken token) {
        m_lastCopy = token;
        m_pendingClear.expect(token);
    }
    void noteSettled(CopyToken token) { m_pendingClear.settle(token); }
    void noteKeeper(const CopyKeeper& keeper) {
        if (keeper == m_keeper)
            return;
        m_keeper = keeper;
        emit keeperChanged();
    }

private:
    CopyToken m_lastCopy;
    PendingClear m_pendingClear;
    CopyKeeper m_keeper;
};

} // namespace lunotar
