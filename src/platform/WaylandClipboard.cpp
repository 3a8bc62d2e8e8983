#include "platform/WaylandClipboard.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace lunotar {

namespace {

// The compositor echoes a selection it took within a few milliseconds; a
// selection event much later comes from something else (a focus change).
constexpr qint64 echoWindowMs = 2000;

// A clear whose read-back still shows our copy is repeated at most this
// often; then the compositor is left alone rather than fought.
constexpr int maxRepeats = 5;

// How long closing or quitting waits for the compositor to answer a clear.
constexpr int releaseWaitMs = 1000;

// Input that carries a new serial in Qt (a key, a button, the pointer
// entering one of our windows).
bool bringsSerial(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Enter:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

} // namespace

WaylandClipboard::WaylandClipboard(QObject* parent)
    : QtClipboard(parent) {
    if (clipboard() == nullptr)
        return;
    connect(clipboard(), &QClipboard::changed, this, &WaylandClipboard::onChanged);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &WaylandClipboard::onFocusWindowChanged);
    // Once the process is gone its deadline can never come, and the
    // compositor would go on offering its own copy of the password.
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &WaylandClipboard::releaseNow);
    qGuiApp->installEventFilter(this);
}

void WaylandClipboard::clearIfUnchanged(std::int64_t revision) {
    if (revision != m_copyRevision || !copyTaken())
        return;
    if (!hasFocus()) {
        m_pendingRevision = revision;
        return;
    }
    if (holdsOwnCopy() || offersOurCopy())
        clearContents();
}

void WaylandClipboard::clearBeforeClosing(QWindow* window) {
    m_closingWindow = window;
}

bool WaylandClipboard::copyTaken() const {
    return m_echo == Echo::seen;
}

bool WaylandClipboard::clearPending() const {
    return m_pendingRevision.has_value();
}

void WaylandClipboard::putOnClipboard(std::unique_ptr<QMimeData> data) {
    m_copyDigest = digest(data->text());
    // The revision moves once when the write returns.
    m_copyRevision = changeCount() + 1;
    m_clearedDigest.clear();
    m_pendingRevision.reset();
    m_echo = Echo::awaited;
    m_sinceCopy.start();
    const QScopedValueRollback writing(m_writing, true);
    QtClipboard::putOnClipboard(std::move(data));
}

void WaylandClipboard::emptyClipboard() {
    // Qt still thinks the clipboard is ours, but the compositor never took
    // our copy: what it holds belongs to someone else.
    if (ownsClipboard() && m_echo != Echo::seen)
        return;
    if (m_echo == Echo::seen) {
        m_clearedDigest = m_copyDigest;
        m_repeats = 0;
    }
    m_echo = Echo::none;

    const QScopedValueRollback writing(m_writing, true);
    // Replacing the content first makes the compositor's saved copy an
    // empty one (weston); withdrawing twice removes what a compositor offers
    // again in place of our vanished source (Mutter).
    clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard);
    clipboard()->clear(QClipboard::Clipboard);
    clipboard()->clear(QClipboard::Clipboard);
}

bool WaylandClipboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWindowType()) {
        if (event->type() == QEvent::Close && watched == m_closingWindow)
            releaseNow();
        else if (m_repeatOnInput && bringsSerial(event->type())) {
            // Runs once the event has been handled, when Qt has taken its serial.
            m_repeatOnInput = false;
            QTimer::singleShot(0, this, &WaylandClipboard::repeatClear);
        }
    }
    return QtClipboard::eventFilter(watched, event);
}

void WaylandClipboard::onChanged(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard || m_writing)
        return;
    // Focus changes bring selection events too; they are told apart once
    // the focus events that come with them have been delivered.
    if (m_echo == Echo::awaited && ownsClipboard() && hasFocus() &&
        m_sinceCopy.elapsed() < echoWindowMs)
        QTimer::singleShot(0, this, &WaylandClipboard::acceptEcho);
    if (!m_clearedDigest.isEmpty() && !ownsClipboard())
        QTimer::singleShot(0, this, &WaylandClipboard::readBack);
}

void WaylandClipboard::onFocusWindowChanged(QWindow* window) {
    if (window == nullptr)
        return;
    if (m_pendingRevision) {
        const std::int64_t revision = *std::exchange(m_pendingRevision, std::nullopt);
        clearIfUnchanged(revision);
        return;
    }
    // Mutter refuses a clear that arrives just after the focus moved on;
    // with the focus back it takes one.
    if (offersClearedCopy())
        repeatClear();
}

void WaylandClipboard::acceptEcho() {
    if (m_echo == Echo::awaited && ownsClipboard() && hasFocus())
        m_echo = Echo::seen;
}

void WaylandClipboard::readBack() {
    if (!offersClearedCopy())
        return;
    // A compositor ignores a clear whose input serial is not newer than that
    // of the selection it replaces, which is the case when no input reached
    // us since the copy; the next key press or click brings a newer one.
    m_repeatOnInput = true;
}

void WaylandClipboard::repeatClear() {
    if (!offersClearedCopy() || m_repeats >= maxRepeats)
        return;
    ++m_repeats;
    clearContents();
}

bool WaylandClipboard::offersClearedCopy() {
    if (m_clearedDigest.isEmpty())
        return false;
    const std::optional<QByteArray> offered = offeredDigest();
    if (!offered)
        return false;
    if (*offered != m_clearedDigest) {
        // Someone else's now: nothing of ours is left to clear.
        m_clearedDigest.clear();
        m_repeatOnInput = false;
        return false;
    }
    return true;
}

std::optional<QByteArray> WaylandClipboard::offeredDigest() const {
    // Without focus no selection events arrive, so what Qt shows is stale.
    if (ownsClipboard() || !hasFocus())
        return std::nullopt;
    const QMimeData* offered = clipboard()->mimeData(QClipboard::Clipboard);
    if (offered == nullptr)
        return std::nullopt;
    // Mutter offers its copy as UTF-8 text only.
    const QStringList formats = offered->formats();
    for (const QString& format :
         {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (formats.contains(format))
            return QCryptographicHash::hash(offered->data(format), QCryptographicHash::Sha256);
    }
    return std::nullopt;
}

void WaylandClipboard::releaseNow() {
    // No later focus-in can come after this, so the clear is tried even when
    // Qt does not see the focus: it may just not have caught up with a focus
    // change that came with the close request, and where the compositor
    // refuses it, it keeps its copy just as it would after our exit.
    if (!copyTaken() || !(holdsOwnCopy() || offersOurCopy()))
        return;
    clearContents();
    // The window or the connection may be gone right after this; waiting
    // for the compositor's answer also sends the clear on its way.
    waitForChange(releaseWaitMs);
}

bool WaylandClipboard::offersOurCopy() const {
    // weston withdraws our source whenever a client that last received it
    // goes away, and then offers its own copy of it: that is still our copy,
    // not something written by someone else.
    return offeredDigest() == m_copyDigest;
}

void WaylandClipboard::waitForChange(int timeoutMs) {
    QEventLoop loop;
    connect(clipboard(), &QClipboard::changed, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool WaylandClipboard::hasFocus() {
    return QGuiApplication::focusWindow() != nullptr;
}

QByteArray WaylandClipboard::digest(const QString& text) {
    // The same digest as offeredDigest() takes of the offered UTF-8 bytes.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace lunotar
