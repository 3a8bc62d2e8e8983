#include "clipboard/WaylandClipboard.h"

#include "clipboard/SessionKeepers.h"
#include "platform/Scheduler.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace lunotar {

namespace {

using Action = WaylandCopyState::Action;
using OfferShape = WaylandCopyState::OfferShape;

// The compositor echoes a selection it took within a few milliseconds; a
// selection event much later comes from something else (a focus change).
constexpr qint64 echoWindowMs = 2000;

// After a clear through a route, the compositor withdraws our source within
// milliseconds (data-control) or once Mutter has taken over the route's
// empty selection (Xwayland, under half a second). Still ours after this
// long, the route did not reach the session's clipboard.
constexpr std::chrono::milliseconds routeCheckDelay{3000};

// How far apart a route that missed our copy is asked again, and a look that
// did not see it yet: GNOME Shell starts its Xwayland when the route
// connects, and Mutter shows the clipboard there a moment later.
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

// Runs `work` on a thread of its own and hands its result to `done` on the
// thread of `context`, unless `context` is gone by then. The thread is never
// waited for: a display that never answers keeps only that thread.
template <class Work, class Done>
void runOffThread(QObject* context, Work work, Done done) {
    using Result = decltype(work());
    QPromise<Result> promise;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    watcher->setFuture(promise.future());
    promise.start();
    std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
        promise.addResult(work());
        promise.finish();
    }).detach();
}

QByteArray digestOf(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

WaylandClipboard::WaylandClipboard(std::unique_ptr<ClearRoute> route, Scheduler& scheduler,
                                   QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard())
    , m_route(std::move(route))
    , m_scheduler(scheduler)
    , m_state(m_route != nullptr, m_route && m_route->takeOverCheck()) {
    if (!m_clipboard)
        return;
    m_focused = hasFocus();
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
    m_copyDigest = digestOf(text);
    m_sinceCopy.start();
    advance(Event::copied);
    {
        const QScopedValueRollback writing(m_writing, true);
        m_clipboard->setMimeData(m_marker.content(text).release(), QClipboard::Clipboard);
    }
    const CopyToken token = m_revision.noteCopy();
    m_revision.observe(ownsClipboard());
    noteCopy(token);
    lookForKeeper();
    return token;
}

void WaylandClipboard::clear(CopyToken token) {
    // The copy's own token, not the current revision: when a manager offers
    // our text in place of our source, the revision has moved, yet the
    // deadline still has our text to look for.
    if (!m_clipboard || token != lastCopy())
        return;
    advance(Event::deadline);
}

void WaylandClipboard::clearOnQuit() {
    if (!m_clipboard)
        return;
    const WaylandCopyState::QuitPlan plan = m_state.quit(facts());
    if (plan.throughRoute && m_route->clear(m_marker) == ClearRoute::Result::cleared) {
        m_route->finish();
        // Brings the compositor's answer in: whether it withdrew our source.
        QGuiApplication::sync();
    }
    if (plan.throughQt && ownsClipboard()) {
        clearThroughQt();
        // The window or the connection may be gone right after this: a round
        // trip makes sure the compositor has handled the clear by then.
        QGuiApplication::sync();
    }
    if (plan.checkTakeOver) {
        // The program ends right after this: a short, bounded wait on the
        // thread that reads, never on the other program itself.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        std::thread([check = m_route->takeOverCheck(), digest = m_copyDigest,
                     done = std::move(done)]() mutable {
            check(digest, takeOverQuitLimit);
            done.set_value();
        }).detach();
        finished.wait_for(takeOverQuitLimit * 2);
    }
    m_copyDigest.clear();
    noteSettled(lastCopy());
}

bool WaylandClipboard::holds(CopyToken token) const {
    return token == lastCopy() && m_revision.isCurrent(token) && ownsClipboard();
}

bool WaylandClipboard::canClearInBackground() const {
    if (!m_route || !m_state.doesRouteReach())
        return false;
    // A manager's re-offer of our text is checked at the deadline, off the
    // GUI thread and without the window, like a clear of our own copy.
    if (m_state.phase() == WaylandCopyState::Phase::takenOver)
        return true;
    return m_state.isCopyTaken() && ownsClipboard();
}

void WaylandClipboard::advance(Event kind, bool success) {
    const WaylandCopyState::Actions actions = m_state.advance({kind, facts(), success});
    for (const Action action : actions)
        perform(action);
    if (m_state.phase() == WaylandCopyState::Phase::idle)
        m_copyDigest.clear();
}

void WaylandClipboard::perform(Action action) {
    switch (action) {
    case Action::lookRoute:
        lookRoute();
        return;
    case Action::clearThroughRoute:
        clearThroughRoute();
        return;
    case Action::clearThroughQt:
        clearThroughQt();
        return;
    case Action::checkRouteLater:
        later(routeCheckDelay, Event::routeCheckDue);
        return;
    case Action::retryRouteLater:
        later(routeRetryDelay, Event::routeRetryDue);
        return;
    case Action::repeatSoon:
        // Runs once the event has been handled, when Qt has taken its serial.
        QTimer::singleShot(0, this, [this] { advance(Event::repeatDue); });
        return;
    case Action::checkTakeOver:
        checkTakeOver();
        return;
    case Action::releaseRoute:
        m_route->release();
        return;
    case Action::settle:
        noteSettled(lastCopy());
        return;
    }
}

WaylandCopyState::Facts WaylandClipboard::facts() const {
    return {ownsClipboard(), hasFocus(), hasWindow(), offerShape()};
}

WaylandCopyState::OfferShape WaylandClipboard::offerShape() const {
    if (!m_clipboard || ownsClipboard())
        return OfferShape::none;
    // The types only, which Qt has already received with the offer.
    const QMimeData* offered = m_clipboard->mimeData(QClipboard::Clipboard);
    const QStringList formats = offered != nullptr ? offered->formats() : QStringList{};
    if (formats.isEmpty())
        return OfferShape::none;
    if (formats.size() == 1 && (formats.first() == QLatin1String("text/plain;charset=utf-8") ||
                                formats.first() == QLatin1String("text/plain")))
        return OfferShape::compositorCopy;
    return OfferShape::other;
}

void WaylandClipboard::lookRoute() {
    // Asked again a few times while it does not see the copy yet (GNOME
    // Shell's Xwayland starting), all on the look's own thread.
    runOffThread(
        this,
        [look = m_route->markerLook(), marker = m_marker] {
            for (int attempt = 0; attempt < WaylandCopyState::maxRouteAttempts; ++attempt) {
                if (attempt > 0)
                    std::this_thread::sleep_for(routeRetryDelay);
                if (look(marker))
                    return true;
            }
            return false;
        },
        [this, marker = m_marker](bool sees) {
            // A look for an earlier copy says nothing about this one.
            if (marker == m_marker)
                advance(Event::routeLooked, sees);
        });
}

void WaylandClipboard::checkTakeOver() {
    runOffThread(
        this,
        [check = m_route->takeOverCheck(), digest = m_copyDigest] {
            return check(digest, takeOverReadLimit);
        },
        [this](bool emptied) { advance(Event::takeOverChecked, emptied); });
}

void WaylandClipboard::clearThroughRoute() {
    switch (m_route->clear(m_marker)) {
    case ClearRoute::Result::cleared:
        advance(Event::routeCleared, true);
        return;
    case ClearRoute::Result::notOffered:
        advance(Event::routeFoundOther);
        return;
    case ClearRoute::Result::unreachable:
        advance(Event::routeCleared, false);
        return;
    }
}

void WaylandClipboard::clearThroughQt() {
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

void WaylandClipboard::later(std::chrono::milliseconds delay, Event kind) {
    // The scheduler may outlive this clipboard; the event then has nobody to
    // reach.
    m_scheduler.schedule(delay, [self = QPointer<WaylandClipboard>(this), kind] {
        if (self)
            self->advance(kind);
    });
}

bool WaylandClipboard::ownsClipboard() const {
    return m_clipboard && m_clipboard->ownsClipboard();
}

bool WaylandClipboard::eventFilter(QObject* watched, QEvent* event) {
    // Only input while a repeat waits for it is news to the state.
    if (m_state.phase() == WaylandCopyState::Phase::repeatOnInput && watched->isWindowType() &&
        bringsSerial(event->type()))
        advance(Event::serialInput);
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
    if (ownsClipboard() && hasFocus() && m_sinceCopy.isValid() &&
        m_sinceCopy.elapsed() < echoWindowMs)
        QTimer::singleShot(0, this, &WaylandClipboard::acceptEcho);
    if (!ownsClipboard())
        advance(Event::selectionChanged);
}

void WaylandClipboard::onFocusWindowChanged(QWindow* window) {
    const bool focused = window != nullptr;
    if (focused == m_focused)
        return;
    m_focused = focused;
    advance(focused ? Event::focusIn : Event::focusOut);
    if (focused)
        lookForKeeper();
}

void WaylandClipboard::acceptEcho() {
    if (ownsClipboard() && hasFocus())
        advance(Event::echoed);
}

void WaylandClipboard::lookForKeeper() {
    if (m_lookingForKeeper)
        return;
    m_lookingForKeeper = true;
    runOffThread(
        this, [] { return findSessionKeeper(); },
        [this](const std::optional<SessionKeeper>& found) {
            m_lookingForKeeper = false;
            CopyKeeper keeper;
            if (found) {
                keeper.name = QString::fromUtf8(found->name.data(),
                                                static_cast<qsizetype>(found->name.size()));
                keeper.off = found->startedBySession ? CopyKeeper::Off::whereTheSessionStartsIt
                                                     : CopyKeeper::Off::inItsSettings;
            }
            noteKeeper(keeper);
        });
}

bool WaylandClipboard::hasFocus() {
    return QGuiApplication::focusWindow() != nullptr;
}

bool WaylandClipboard::hasWindow() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWindow* window) { return window->isVisible(); });
}

} // namespace lunotar
