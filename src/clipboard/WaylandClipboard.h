#pragma once

#include "clipboard/ClearRoute.h"
#include "clipboard/ClipboardRevision.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/CopyMarker.h"

#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class QWindow;

namespace lunotar {

class Scheduler;

// The general clipboard under a Wayland compositor, written through Qt.
//
// Four things differ from X11, and this class deals with each:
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
//   copy's marker.
// - Where no such way works (weston, GNOME without Xwayland, a sandbox), a
//   clear goes through Qt, and a deadline clears only while one of our
//   windows has the focus: an attempt without it drops our source and
//   leaves the compositor's saved copy. One that falls due without the focus
//   waits for the next focus-in. For the same reason a copy cannot be
//   emptied there once the main window is gone.
// - Compositors keep their own copy of every selection and offer it again
//   once our source goes away, so a plain clear through Qt leaves the
//   password readable. A clear through Qt replaces the content with nothing
//   first and then withdraws it twice; afterwards the offered content is
//   read back, and while it is still our copy the clear is repeated with the
//   next input that reaches us (a compositor ignores a clear whose input
//   serial is not newer than the copy's) or at the next focus-in.
//
// A mouse selection of our own text never stays in the primary selection, as
// on X11.
//
// A deadline also clears when our source is gone but the compositor offers
// our very text in its place: nobody else wrote that.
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
    bool canClearInBackground() const override;
    // Clears without waiting for the focus: it is the last chance. The clear
    // is tried even when Qt does not see the focus: it may just not have
    // caught up with a focus change that came with the close request, and
    // where the compositor refuses it, it keeps its copy just as it would
    // after our exit.
    void clearOnQuit() override;

    // Whether the compositor took our last copy and it was not cleared since.
    bool isCopyTaken() const;
    // Whether a clear fell due without focus and waits for the next focus-in.
    bool isWaitingForFocus() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where our last copy stands with the compositor. Every copy starts over
    // at awaitingEcho; a copy is never cleared before it reached taken.
    enum class State {
        // Nothing of ours to clear: no copy yet, one the compositor never
        // took, or one that is gone for good (someone else's content is
        // offered in its place).
        idle,
        // Written; the compositor's echo, while we keep the focus, shows
        // that it took the copy.
        awaitingEcho,
        // Taken: its deadline, the window's close or the quit clears it.
        taken,
        // Taken, and its deadline came without the focus: the next focus-in
        // clears it.
        clearDue,
        // Cleared through the route: whether the compositor withdrew our
        // source shows a moment later.
        checkingRoute,
        // Cleared through Qt: what the compositor offers next is read back,
        // since it may offer its own copy of ours again.
        checkingClear,
        // The read-back still showed our copy: the next input that brings a
        // newer serial repeats the clear, and so does the next focus-in.
        repeatOnInput,
    };

    bool clearThroughRoute();
    void checkRoute();
    void retryRoute();
    void clearWhenFocused();
    void clearThroughQt();
    // Runs `step` after `delay` through the scheduler, unless this is gone.
    void later(std::chrono::milliseconds delay, void (WaylandClipboard::*step)());
    void settle();
    bool ownsClipboard() const;
    void onChanged(QClipboard::Mode mode);
    void onFocusWindowChanged(QWindow* window);
    void acceptEcho();
    void readBack();
    void repeatClear();
    bool isCheckingClear() const;
    bool recheckClearedCopy();
    bool offersOurCopy() const;
    std::optional<QByteArray> offeredDigest() const;
    static bool hasFocus();
    static bool hasWindow();
    static QByteArray digest(const QString& text);

    QPointer<QClipboard> m_clipboard;
    std::unique_ptr<ClearRoute> m_route;
    Scheduler& m_scheduler;
    ClipboardRevision m_revision;
    CopyMarker m_marker;
    State m_state = State::idle;
    // Only a digest of the copied text is kept, to recognise it when the
    // compositor offers it again.
    QByteArray m_copyDigest;
    QElapsedTimer m_sinceCopy;
    // Clears repeated for the copy being checked.
    int m_repeats = 0;
    // Clears of this copy the route did not carry out.
    int m_routeAttempts = 0;
    bool m_writing = false;
};

} // namespace lunotar
