#include "clipboard/WaylandClipboard.h"

#include "platform/Scheduler.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <utility>

namespace lunotar {

namespace {

// The compositor echoes a selection it took within a few milliseconds; a
// selection event much later comes from something else (a focus change).
constexpr qint64 echoWindowMs = 2000;

// A clear whose read-back still shows our copy is repeated at most this
// often; then the compositor is left alone rather than fought.
constexpr int maxRepeats = 5;

// After a clear through a route, the compositor withdraws our source within
// milliseconds (data-control) or once Mutter has taken over the route's
// empty selection (Xwayland, under half a second). Still ours after this
// long, the route did not reach the session's clipboard.
constexpr std::chrono::milliseconds routeCheckDelay{3000};

// A route that does not see our copy while the compositor still holds our
// source is asked again this often, this far apart: GNOME Shell starts its
// Xwayland when the clear connects, and Mutter shows the clipboard there a
// moment later.
constexpr int routeAttempts = 4;
constexpr std::chrono::milliseconds routeRetryDelay{500};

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

WaylandClipboard::WaylandClipboard(std::unique_ptr<ClearRoute> route, Scheduler& scheduler,
                                   QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard())
    , m_route(std::move(route))
    , m_scheduler(scheduler) {
    if (!m_clipboard)
        return;
    connect(m_clipboard, &QClipboard::changed, this, &WaylandClipboard::onChanged);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &WaylandClipboard::onFocusWindowChanged);
    qGuiApp->installEventFilter(this);
}

WaylandClipboard::~WaylandClipboard() = default;

CopyToken WaylandClipboard::copy(const QString& text) {
    if (!m_clipboard)
        return {};
    m_marker = CopyMarker::fresh();
    m_routeAttempts = 0;
    m_copyDigest = digest(text);
    m_state = State::awaitingEcho;
    m_sinceCopy.start();
    {
        const QScopedValueRollback writing(m_writing, true);
        m_clipboard->setMimeData(m_marker.content(text).release(), QClipboard::Clipboard);
    }
    const CopyToken token = m_revision.noteCopy();
    m_revision.observe(ownsClipboard());
    noteCopy(token);
    return token;
}

void WaylandClipboard::clear(CopyToken token) {
    // The copy's own token, not the current revision: when the compositor
    // withdraws our source and offers its copy of our text instead, the
    // revision has moved, yet nobody else wrote.
    if (!m_clipboard || token != lastCopy())
        return;
    if (!isCopyTaken()) {
        settle();
        return;
    }
    if (m_state == State::checkingRoute || clearThroughRoute())
        return;
    clearWhenFocused();
}

void WaylandClipboard::clearWhenFocused() {
    if (!hasFocus() && hasWindow()) {
        m_state = State::clearDue;
        return;
    }
    // With no window left no focus-in can come: this is the last chance,
    // as at a close.
    m_state = State::taken;
    if (ownsClipboard() || offersOurCopy())
        clearThroughQt();
    settle();
}

void WaylandClipboard::clearOnQuit() {
    if (!m_clipboard)
        return;
    if (isCopyTaken() && clearThroughRoute()) {
        m_route->finish();
        // Brings the compositor's answer in: whether it withdrew our source.
        QGuiApplication::sync();
        m_state = ownsClipboard() ? State::taken : State::idle;
    }
    if (isCopyTaken() && (ownsClipboard() || offersOurCopy())) {
        clearThroughQt();
        // The window or the connection may be gone right after this: a round
        // trip makes sure the compositor has handled the clear by then.
        QGuiApplication::sync();
    }
    settle();
}

bool WaylandClipboard::holds(CopyToken token) const {
    return token == lastCopy() && m_revision.isCurrent(token) && ownsClipboard();
}

bool WaylandClipboard::canClearInBackground() const {
    // Asked when the main window closes: whether the route sees our copy
    // now, which shows that it reaches the session the window is on.
    return m_route && isCopyTaken() && ownsClipboard() && m_route->isMarkerOffered(m_marker);
}

bool WaylandClipboard::isCopyTaken() const {
    return m_state == State::taken || m_state == State::clearDue || m_state == State::checkingRoute;
}

bool WaylandClipboard::isWaitingForFocus() const {
    return m_state == State::clearDue;
}

bool WaylandClipboard::clearThroughRoute() {
    // Our source gone: the compositor may offer its own copy of our text,
    // which carries no marker; that is left to the clear through Qt.
    if (!m_route || !ownsClipboard())
        return false;
    if (m_route->clear(m_marker) != ClearRoute::Result::cleared) {
        if (++m_routeAttempts < routeAttempts)
            later(routeRetryDelay, &WaylandClipboard::retryRoute);
        return false;
    }
    m_state = State::checkingRoute;
    later(routeCheckDelay, &WaylandClipboard::checkRoute);
    return true;
}

void WaylandClipboard::retryRoute() {
    // Only while the deadline's clear still waits, for the focus.
    if (m_state == State::clearDue)
        clear(lastCopy());
}

void WaylandClipboard::checkRoute() {
    if (m_state != State::checkingRoute)
        return;
    if (!ownsClipboard()) {
        m_state = State::idle;
        settle();
        return;
    }
    // Our source is still the selection: the route missed it (an Xwayland
    // that had only just started, say). It is asked again while the clear
    // would wait for the focus; then the focus rule applies to this copy.
    m_state = State::taken;
    if (++m_routeAttempts < routeAttempts && !hasFocus()) {
        m_state = State::clearDue;
        later(routeRetryDelay, &WaylandClipboard::retryRoute);
        return;
    }
    clearWhenFocused();
}

void WaylandClipboard::clearThroughQt() {
    m_state = State::checkingClear;
    m_repeats = 0;
    {
        const QScopedValueRollback writing(m_writing, true);
        // Replacing the content first makes the compositor's saved copy an
        // empty one (weston); withdrawing twice removes what a compositor
        // offers again in place of our vanished source (Mutter).
        m_clipboard->setMimeData(new QMimeData, QClipboard::Clipboard);
        m_clipboard->clear(QClipboard::Clipboard);
        m_clipboard->clear(QClipboard::Clipboard);
    }
    m_revision.observe(false);
}

void WaylandClipboard::later(std::chrono::milliseconds delay, void (WaylandClipboard::*step)()) {
    // The scheduler may outlive this clipboard; the step then has nothing to
    // act on.
    m_scheduler.schedule(delay, [self = QPointer<WaylandClipboard>(this), step] {
        if (self)
            (self.get()->*step)();
    });
}

void WaylandClipboard::settle() {
    noteSettled(lastCopy());
}

bool WaylandClipboard::ownsClipboard() const {
    return m_clipboard && m_clipboard->ownsClipboard();
}

bool WaylandClipboard::eventFilter(QObject* watched, QEvent* event) {
    if (m_state == State::repeatOnInput && watched->isWindowType() && bringsSerial(event->type())) {
        // Runs once the event has been handled, when Qt has taken its serial.
        m_state = State::checkingClear;
        QTimer::singleShot(0, this, &WaylandClipboard::repeatClear);
    }
    return ClipboardService::eventFilter(watched, event);
}

void WaylandClipboard::onChanged(QClipboard::Mode mode) {
    // A text field of ours has just put a mouse selection there, inside this
    // same call: results are never offered without the password hint and
    // the clearing, so it goes at once.
    if (mode == QClipboard::Selection && m_clipboard->ownsSelection()) {
        m_clipboard->clear(QClipboard::Selection);
        return;
    }
    if (mode != QClipboard::Clipboard || m_writing)
        return;
    m_revision.observe(ownsClipboard());
    // Focus changes bring selection events too; they are told apart once
    // the focus events that come with them have been delivered.
    if (m_state == State::awaitingEcho && ownsClipboard() && hasFocus() &&
        m_sinceCopy.elapsed() < echoWindowMs)
        QTimer::singleShot(0, this, &WaylandClipboard::acceptEcho);
    if (isCheckingClear() && !ownsClipboard())
        QTimer::singleShot(0, this, &WaylandClipboard::readBack);
    if (m_state == State::checkingRoute && !ownsClipboard()) {
        m_route->release();
        m_state = State::idle;
        settle();
    }
}

void WaylandClipboard::onFocusWindowChanged(QWindow* window) {
    if (window == nullptr)
        return;
    if (m_state == State::clearDue) {
        clear(lastCopy());
        return;
    }
    // Mutter refuses a clear that arrives just after the focus moved on;
    // with the focus back it takes one.
    if (recheckClearedCopy())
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
    if (recheckClearedCopy())
        m_state = State::repeatOnInput;
}

void WaylandClipboard::repeatClear() {
    if (!recheckClearedCopy() || m_repeats >= maxRepeats)
        return;
    ++m_repeats;
    const int repeats = m_repeats;
    clearThroughQt();
    m_repeats = repeats;
}

bool WaylandClipboard::isCheckingClear() const {
    return m_state == State::checkingClear || m_state == State::repeatOnInput;
}

bool WaylandClipboard::recheckClearedCopy() {
    if (!isCheckingClear())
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
    const QMimeData* offered = m_clipboard->mimeData(QClipboard::Clipboard);
    if (offered == nullptr)
        return std::nullopt;
    // weston and Mutter offer their own copy as one text type alone (weston
    // text/plain, Mutter UTF-8 text), and serve it themselves. Anything else
    // comes from another program, whose data is not read: one that never
    // answers would hold our window for Qt's wait of a second.
    const QStringList formats = offered->formats();
    if (formats.size() != 1 || (formats.first() != QLatin1String("text/plain;charset=utf-8") &&
                                formats.first() != QLatin1String("text/plain")))
        return std::nullopt;
    return QCryptographicHash::hash(offered->data(formats.first()), QCryptographicHash::Sha256);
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

bool WaylandClipboard::hasWindow() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWindow* window) { return window->isVisible(); });
}

QByteArray WaylandClipboard::digest(const QString& text) {
    // The same digest as offeredDigest() takes of the offered UTF-8 bytes.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace lunotar
