#pragma once

#include "clipboard/PendingClear.h"

#include <QObject>
#include <QString>
#include <cstdint>

namespace lunotar {

// Names one copy of ours. A later copy, ours or another program's, never gets
// the token of an earlier one, so a clear by token can only ever empty the copy
// it was meant for.
struct CopyToken {
    // The revision the clipboard had right after the copy; 0 names no copy.
    std::int64_t revision = 0;

    friend bool operator==(const CopyToken&, const CopyToken&) = default;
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
// (clearsInBackground()), and keeps pendingClear() up to date: whether a
// clear of ours is still to come.
class ClipboardService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ClipboardService() override = default;

    // Puts `text` on the clipboard as plain text, with the password hint and
    // a marker of this copy (CopyMarker). The token is also lastCopy() from
    // now on, and pendingClear() expects its clear.
    virtual CopyToken copy(const QString& text) = 0;
    // Empties the clipboard if it still holds the copy `token`, and leaves
    // anything another program put there. Also the last chance to clear: it
    // may be called while the window or the whole program is going away.
    virtual void clear(CopyToken token) = 0;
    // The same when no later chance to clear comes: the main window is going
    // away where clearsInBackground() is false, or the program quits. A
    // service that would wait for the focus tries at once instead.
    virtual void clearAtExit(CopyToken token) { clear(token); }
    // Whether the clipboard still holds the copy `token`.
    virtual bool holds(CopyToken token) const = 0;
    // Whether clear() works while none of our windows has the focus, or
    // exists. Where it does not, a copy has to be cleared while the window
    // is still there.
    virtual bool clearsInBackground() const = 0;

    CopyToken lastCopy() const { return m_lastCopy; }
    const PendingClear& pendingClear() const { return m_pendingClear; }

protected:
    // Implementations call these: noteCopy() from copy(), noteSettled() once
    // no clear of `token` is to come any more (done, or the copy is gone).
    void noteCopy(CopyToken token) {
        m_lastCopy = token;
        m_pendingClear.expect(token.revision);
    }
    void noteSettled(CopyToken token) { m_pendingClear.settle(token.revision); }

private:
    CopyToken m_lastCopy;
    PendingClear m_pendingClear;
};

} // namespace lunotar
