#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

class QWindow;

namespace lunotar {

class ClipboardService;
class Scheduler;

// When the process ends, around the main window and the clipboard.
//
// Closing the main window ends the window's side of the program at once (its
// model, result and history go with it) but not the process: a copy's
// clearing task may still be waiting, and it has to run for the clipboard to
// be emptied as promised. The process therefore lives on without windows
// until the scheduler has nothing left, then quits.
//
// Quitting itself (from the menu, a shortcut or a signal) empties the
// clipboard if it still holds our copy, and leaves anything another program
// put there alone.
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

private:
    void onMainWindowVisibleChanged(bool visible);
    void quitWhenIdle();
    void stopWatching();

    ClipboardService& m_clipboard;
    Scheduler& m_scheduler;
    Action m_quit;
    Action m_tearDown;
    QMetaObject::Connection m_visibleConnection;
    bool m_mainWindowClosed = false;
    bool m_waitingForDrain = false;
};

} // namespace lunotar
