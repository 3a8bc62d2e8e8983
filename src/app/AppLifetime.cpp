#include "app/AppLifetime.h"

#include "platform/ClipboardService.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <utility>

namespace lunotar {

AppLifetime::AppLifetime(ClipboardService& clipboard, Scheduler& scheduler, Action quit,
                         QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_scheduler(scheduler)
    , m_quit(std::move(quit)) {
    // Qt would quit as soon as the main window is gone, cutting off a pending
    // clearing task; quitWhenIdle() decides instead.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &AppLifetime::releaseClipboard);
}

AppLifetime::Action AppLifetime::defaultQuit() {
    return [] { QCoreApplication::quit(); };
}

void AppLifetime::watchMainWindow(QWindow* window, Action tearDown) {
    stopWatching();
    m_tearDown = std::move(tearDown);
    // The window only turns invisible once a close has been accepted; a close
    // event alone may still be refused by the window's own handler.
    m_visibleConnection =
        connect(window, &QWindow::visibleChanged, this, &AppLifetime::onMainWindowVisibleChanged);
}

void AppLifetime::onMainWindowVisibleChanged(bool visible) {
    if (visible || m_mainWindowClosed)
        return;
    m_mainWindowClosed = true;
    stopWatching();
    if (m_tearDown)
        std::exchange(m_tearDown, {})();
    quitWhenIdle();
}

void AppLifetime::quitWhenIdle() {
    if (m_scheduler.pendingCount() == 0) {
        m_quit();
        return;
    }
    if (m_waitingForDrain)
        return;
    m_waitingForDrain = true;
    connect(&m_scheduler, &Scheduler::drained, this, [this] { m_quit(); });
}

void AppLifetime::releaseClipboard() {
    // Tearing the windows down after this point is the process's own exit,
    // not the user closing the main window.
    stopWatching();
    // Pending clearing tasks die with the process, and on Linux a clipboard
    // manager takes over what the clipboard holds when its owner exits: left
    // there, the password would outlive us in the manager, against the promise
    // that the clipboard is emptied. So ours goes now; another program's stays.
    if (m_clipboard.holdsOwnCopy())
        m_clipboard.clearContents();
}

void AppLifetime::stopWatching() {
    disconnect(m_visibleConnection);
    m_visibleConnection = {};
}

} // namespace lunotar
