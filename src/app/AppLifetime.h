#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

class QWindow;

namespace lunotar {

class ClipboardService;
class Scheduler;

// Everything that happens to the clipboard and the process when the main
// window closes or the program quits, on X11 and on Wayland. No clipboard
// service acts on these moments by itself; each says what it can do
// (ClipboardService::clearsWithoutWindow() and releaseOwnCopy()), and the
// rules below say when.
//
// Closing the main window ends the window's side of the program at once (its
// model, result and history go with it) but not the process: a copy's
// clearing task may still be waiting, and it has to run for the clipboard to
// be emptied as promised. The process therefore lives on without windows
// until the scheduler has nothing left, then quits.
// - X11: the clipboard is left as it is at the close; the pending clearing
//   task empties it at its deadline, after the window is gone.
// - Wayland: a compositor takes clipboard changes only from the focused
//   window, which is gone with the close; so a copy of ours is emptied as
//   soon as the close is asked for, while the window still has the focus.
//
// Quitting (from the menu, a shortcut or a signal) ends pending clearing tasks
// with the process. On Linux a clipboard manager takes over what the clipboard
// holds when its owner exits, and a compositor goes on offering its own copy:
// left there, the password would outlive us. So quitting empties the clipboard
// if it still holds our copy, and leaves anything another program put there
// alone (on X11 as the X server says at that moment).
class AppLifetime : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    // Takes over the application's quit decisions: closing the last window no
    // longer quits by itself. Needs the QGuiApplication. `quit` ends the
    // program; tests hand in their own.
    AppLifetime(ClipboardService& clipboard, Scheduler& scheduler, Action quit = defaultQuit(),
                QObject* parent = nullptr);

    // `window` is the main window. When it closes, `tearDown` runs once, to
    // end everything the window showed; it runs inside the window's own
    // notification, so it must delete later, not at once.
    void watchMainWindow(QWindow* window, Action tearDown);

    // Runs on QCoreApplication::aboutToQuit.
    void releaseClipboard();

    static Action defaultQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onMainWindowVisibleChanged(bool visible);
    void quitWhenIdle();
    void stopWatching();

    ClipboardService& m_clipboard;
    Scheduler& m_scheduler;
    Action m_quit;
    Action m_tearDown;
    QPointer<QWindow> m_mainWindow;
    QMetaObject::Connection m_visibleConnection;
    bool m_mainWindowClosed = false;
    bool m_waitingForDrain = false;
};

} // namespace lunotar
