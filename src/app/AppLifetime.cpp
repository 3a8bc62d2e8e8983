#include "app/AppLifetime.h"

#include "platform/ClipboardService.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QEvent>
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
    m_mainWindow = window;
    // Sees the close request before the window itself does, while it still
    // has the focus.
    window->installEventFilter(this);
    // The window only turns invisible once a close has been accepted; a close
    // event alone may still be refused by the window's own handler.
    m_visibleConnection =
        connect(window, &QWindow::visibleChanged, this, &AppLifetime::onMainWindowVisibleChanged);
}

bool AppLifetime::eventFilter(QObject* watched, QEvent* event) {
    // Where the copy cannot be emptied once the window is gone, this is its
    // last chance. Whether the close is then accepted is not known yet; our
    // main window never refuses one.
    if (watched == m_mainWindow && event->type() == QEvent::Close &&
        !m_clipboard.clearsWithoutWindow())
        m_clipboard.releaseOwnCopy();
    return QObject::eventFilter(watched, event);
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
    m_clipboard.releaseOwnCopy();
}

void AppLifetime::stopWatching() {
    disconnect(m_visibleConnection);
    m_visibleConnection = {};
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = nullptr;
}

} // namespace lunotar
