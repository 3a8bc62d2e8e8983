#include "platform/WaylandClipboard.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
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
    qGuiApp->installEventFilter(this);
}

void WaylandClipboard::clearIfUnchanged(std::int64_t revision) {
    // The copy's own revision, not the current one: when the compositor
    // withdraws our source and offers its copy of our text instead, the
    // revision has moved, yet nobody else wrote.
    if (revision != copyRevision() || !copyTaken())
        return;
    if (!hasFocus()) {
        m_state = State::clearDue;
        return;
    }
    m_state = State::taken;
    if (holdsOwnCopy() || offersOurCopy())
        clearContents();
}

bool WaylandClipboard::clearsWithoutWindow() const {
    return false;
}

void WaylandClipboard::releaseOwnCopy() {
    if (!copyTaken() || !(holdsOwnCopy() || offersOurCopy()))
        return;
    clearContents();
    // The window or the connection may be gone right after this: a round
    // trip makes sure the compositor has handled the clear by then.
    QGuiApplication::sync();
}

bool WaylandClipboard::copyTaken() const {
    return m_state == State::taken || m_state == State::clearDue;
}

bool WaylandClipboard::clearPending() const {
    return m_state == State::clearDue;
}

void WaylandClipboard::putOnClipboard(std::unique_ptr<QMimeData> data) {
    m_copyDigest = digest(data->text());
    m_state = State::awaitingEcho;
    m_sinceCopy.start();
    QtClipboard::putOnClipboard(std::move(data));
}

void WaylandClipboard::emptyClipboard() {
    // Qt still thinks the clipboard is ours, but the compositor never took
    // our copy: what it holds belongs to someone else.
    if (ownsClipboard() && !copyTaken())
        return;
    if (copyTaken()) {
        m_state = State::checkingClear;
        m_repeats = 0;
    } else if (m_state == State::awaitingEcho) {
        m_state = State::idle;
    }
    // Replacing the content first makes the compositor's saved copy an
    // empty one (weston); withdrawing twice removes what a compositor offers
    // again in place of our vanished source (Mutter).
    clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard);
    clipboard()->clear(QClipboard::Clipboard);
    clipboard()->clear(QClipboard::Clipboard);
}

bool WaylandClipboard::eventFilter(QObject* watched, QEvent* event) {
    if (m_state == State::repeatOnInput && watched->isWindowType() && bringsSerial(event->type())) {
        // Runs once the event has been handled, when Qt has taken its serial.
        m_state = State::checkingClear;
        QTimer::singleShot(0, this, &WaylandClipboard::repeatClear);
    }
    return QtClipboard::eventFilter(watched, event);
}

void WaylandClipboard::onChanged(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard || ownWriteRunning())
        return;
    // Focus changes bring selection events too; they are told apart once
    // the focus events that come with them have been delivered.
    if (m_state == State::awaitingEcho && ownsClipboard() && hasFocus() &&
        m_sinceCopy.elapsed() < echoWindowMs)
        QTimer::singleShot(0, this, &WaylandClipboard::acceptEcho);
    if (checkingClear() && !ownsClipboard())
        QTimer::singleShot(0, this, &WaylandClipboard::readBack);
}

void WaylandClipboard::onFocusWindowChanged(QWindow* window) {
    if (window == nullptr)
        return;
    if (m_state == State::clearDue) {
        clearIfUnchanged(copyRevision());
        return;
    }
    // Mutter refuses a clear that arrives just after the focus moved on;
    // with the focus back it takes one.
    if (offersClearedCopy())
        repeatClear();
}

void WaylandClipboard::acceptEcho() {
    if (m_state == State::awaitingEcho && ownsClipboard() && hasFocus())
        m_state = State::taken;
}

void WaylandClipboard::readBack() {
    // A compositor ignores a clear whose input serial is not newer than that
    // of the selection it replaces, which is the case when no input reached
    // us since the copy; the next key press or click brings a newer one.
    if (offersClearedCopy())
        m_state = State::repeatOnInput;
}

void WaylandClipboard::repeatClear() {
    if (!offersClearedCopy() || m_repeats >= maxRepeats)
        return;
    ++m_repeats;
    clearContents();
}

bool WaylandClipboard::checkingClear() const {
    return m_state == State::checkingClear || m_state == State::repeatOnInput;
}

bool WaylandClipboard::offersClearedCopy() {
    if (!checkingClear())
        return false;
    const std::optional<QByteArray> offered = offeredDigest();
    if (!offered)
        return false;
    if (*offered != m_copyDigest) {
        // Someone else's now: nothing of ours is left to clear.
        m_state = State::idle;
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

bool WaylandClipboard::offersOurCopy() const {
    // weston withdraws our source whenever a client that last received it
    // goes away, and then offers its own copy of it: that is still our copy,
    // not something written by someone else.
    return offeredDigest() == m_copyDigest;
}

bool WaylandClipboard::hasFocus() {
    return QGuiApplication::focusWindow() != nullptr;
}

QByteArray WaylandClipboard::digest(const QString& text) {
    // The same digest as offeredDigest() takes of the offered UTF-8 bytes.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace lunotar
