#include "app/AppLifetime.h"

#include "clipboard/ClipboardService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <utility>

namespace lunotar {

AppLifetime::AppLifetime(ClipboardService& clipboard, Action quit, QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_quit(std::move(quit)) {
    // Qt would quit as soon as the main window is gone, cutting off a pending
    // clear; quitOnceSettled() decides instead.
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
        !m_clipboard.canClearInBackground())
        m_clipboard.clearOnQuit();
    return QObject::eventFilter(watched, event);
}

void AppLifetime::onMainWindowVisibleChanged(bool visible) {
    if (visible || m_mainWindowClosed)
        return;
    m_mainWindowClosed = true;
    stopWatching();
    if (m_tearDown)
        std::exchange(m_tearDown, {})();
    quitOnceSettled();
}

void AppLifetime::quitOnceSettled() {
    if (!m_clipboard.pendingClear().isPending()) {
        m_quit();
        return;
    }
    if (m_waitingForSettle)
        return;
    m_waitingForSettle = true;
    connect(&m_clipboard.pendingClear(), &PendingClear::settled, this, [this] { m_quit(); });
}

void AppLifetime::releaseClipboard() {
    // Tearing the windows down after this point is the process's own exit,
    // not the user closing the main window.
    stopWatching();
    m_clipboard.clearOnQuit();
}

void AppLifetime::stopWatching() {
    disconnect(m_visibleConnection);
    m_visibleConnection = {};
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = nullptr;
}

} // namespace lunotar
