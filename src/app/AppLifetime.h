#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

class QWindow;

namespace lunotar {

class ClipboardService;

// Everything that happens to the clipboard and the process when the main
// window closes or the program quits, on X11 and on Wayland. No clipboard
// service acts on these moments by itself; each says what it can do
// (ClipboardService::canClearInBackground()) and whether a clear of ours is
// still to come (pendingClear()), and the rule below says when.
//
// The rule: our copy is emptied at its deadline, or earlier when no later
// chance comes.
// - Closing the main window ends the window's side of the program at once
//   (its model, result and history go with it). Where the clipboard can be
//   cleared in the background (X11; Wayland with data-control or Xwayland),
//   the copy stays pasteable until its deadline, then it is emptied and the
//   process, which lives on without windows until then, quits. Where it
//   cannot (weston, GNOME without Xwayland, a sandbox), the copy is emptied as
//   soon as the close is asked for, while the window still has the focus,
//   and the process quits with the window. Once no clear is to come (done,
//   or another program copied since), it quits at once; nothing else holds it.
// - Quitting (from the menu, a shortcut or a signal) cannot wait for the
//   deadline. On Linux a clipboard manager takes over what the clipboard
//   holds when its owner exits, and a compositor goes on offering its own
//   copy: left there, the password would outlive us. So quitting empties the
//   clipboard if it still holds our copy, and leaves anything another
//   program put there alone.
class AppLifetime : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    // Takes over the application's quit decisions: closing the last window no
    // longer quits by itself. Needs the QGuiApplication. `quit` ends the
    // program; tests hand in their own.
    explicit AppLifetime(ClipboardService& clipboard, Action quit = defaultQuit(),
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
    void quitOnceSettled();
    void stopWatching();

    ClipboardService& m_clipboard;
    Action m_quit;
    Action m_tearDown;
    QPointer<QWindow> m_mainWindow;
    QMetaObject::Connection m_visibleConnection;
    bool m_mainWindowClosed = false;
    bool m_waitingForSettle = false;
};

} // namespace lunotar
