#pragma once

#include "clipboard/ClearRoute.h"
#include "clipboard/ClipboardRevision.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/CopyMarker.h"
#include "clipboard/WaylandCopyState.h"

#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>
#include <chrono>
#include <memory>

class QWindow;

namespace lunotar {

class Scheduler;

// The general clipboard under a Wayland compositor, written through Qt. Its
// rules live in WaylandCopyState; this class tells it what Qt and the
// compositor report and carries out what it answers.
//
// Five things differ from X11:
//
// - A compositor may ignore our copy (its input serial was not newer than the
//   current selection's) while Qt still reports that we own the clipboard. A
//   copy counts as taken only when the compositor echoes it back to us while
//   we keep the keyboard focus. A copy that was never taken is never cleared:
//   the clipboard holds someone else's content.
// - Mutter takes selection changes through Wayland only from the focused
//   client. A clear without the focus goes another way where the session
//   has one (ClearRoute): data-control (KWin, sway), or the session's
//   Xwayland (GNOME). It acts only while the selection still carries our
//   copy's marker. Whether the route reaches the session our window is on is
//   asked off the GUI thread once the copy is taken, so that neither a close
//   nor a deadline ever waits for a display that does not answer.
// - Where no route reaches the session (weston, GNOME without Xwayland, a
//   sandbox), a clear goes through Qt, and a deadline clears only while one
//   of our windows has the focus: an attempt without it drops our source and
//   leaves the compositor's saved copy. One that falls due without the focus
//   waits for the next focus-in. For the same reason a copy cannot be
//   emptied there once the main window is gone.
// - Compositors keep their own copy of every selection and offer it again
//   once our source goes away. A clear through Qt replaces the content with
//   nothing first and then withdraws it twice; when the compositor answers
//   with its own copy of ours (one text type alone, no marker) while our
//   window kept the focus, the clear is repeated with the next input that
//   reaches us (a compositor ignores a clear whose input serial is not newer
//   than the copy's). The offer's data is never read: a program that offers
//   one text type and never writes would hold the window.
// - A clipboard manager may replace our offer with its own copy of our text
//   (clipman does, 0.12 s after the copy). Where the route can read the
//   selection (data-control), the deadline compares that offer's text with a
//   digest of ours, off the GUI thread and for a bounded time, and empties it
//   only if it is our very text.
//
// A clipboard history fed by wl-paste (clipman, cliphist) reads every copy as
// any paste does, and so does CopyQ, which before 8.0 ignores the hint;
// nothing in the protocol keeps a copy from them. Whether one runs is looked
// up when one of our windows gets the focus and at each copy, off the GUI
// thread; keeper() names it.
//
// A mouse selection of our own text never stays in the primary selection, as
// on X11.
class WaylandClipboard final : public ClipboardService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaylandClipboard)

public:
    // Needs a QGuiApplication; without one every operation does nothing.
    // `route` clears without the focus; null where the session has none
    // (findClearRoute()). `scheduler` runs the later looks and retries and
    // must outlive this.
    WaylandClipboard(std::unique_ptr<ClearRoute> route, Scheduler& scheduler,
                     QObject* parent = nullptr);
    ~WaylandClipboard() override;

    CopyToken copy(const QString& text) override;
    void clear(CopyToken token) override;
    bool holds(CopyToken token) const override;
    // Whether the route was seen to reach this session for the copy on the
    // clipboard (or for a manager's re-offer of it, which the deadline
    // checks): decided when the copy was taken, never asked here.
    bool canClearInBackground() const override;
    // Clears without waiting for the focus: it is the last chance. The clear
    // is tried even when Qt does not see the focus: it may just not have
    // caught up with a focus change that came with the close request, and
    // where the compositor refuses it, it keeps its copy just as it would
    // after our exit.
    void clearOnQuit() override;

    // Whether the compositor took our last copy and it was not cleared since.
    bool isCopyTaken() const { return m_state.isCopyTaken(); }
    // Whether a clear fell due without focus and waits for the next focus-in.
    bool isWaitingForFocus() const { return m_state.phase() == WaylandCopyState::Phase::clearDue; }

    // How long a take-over check may read another program's offer: at the
    // deadline, off the GUI thread; at a quit, which waits for it.
    static constexpr std::chrono::milliseconds takeOverReadLimit{1000};
    static constexpr std::chrono::milliseconds takeOverQuitLimit{50};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Event = WaylandCopyState::EventKind;

    void advance(Event kind, bool success = false);
    void perform(WaylandCopyState::Action action);
    WaylandCopyState::Facts facts() const;
    WaylandCopyState::OfferShape offerShape() const;
    void lookRoute();
    void checkTakeOver();
    void clearThroughRoute();
    void clearThroughQt();
    void later(std::chrono::milliseconds delay, Event kind);
    bool ownsClipboard() const;
    void onChanged(QClipboard::Mode mode);
    void onFocusWindowChanged(QWindow* window);
    void acceptEcho();
    void lookForKeeper();
    static bool hasFocus();
    static bool hasWindow();

    QPointer<QClipboard> m_clipboard;
    std::unique_ptr<ClearRoute> m_route;
    Scheduler& m_scheduler;
    WaylandCopyState m_state;
    ClipboardRevision m_revision;
    CopyMarker m_marker;
    // Only a digest of the copied text is kept, and only until the deadline
    // has checked a take-over: whoever offers the same text again offers ours.
    QByteArray m_copyDigest;
    QElapsedTimer m_sinceCopy;
    bool m_focused = false;
    bool m_writing = false;
    bool m_lookingForKeeper = false;
};

} // namespace lunotar
