#include "clipboard/WaylandCopyState.h"

namespace lunotar {

using Action = WaylandCopyState::Action;
using Phase = WaylandCopyState::Phase;

WaylandCopyState::WaylandCopyState(bool hasRoute, bool routeReads)
    : m_hasRoute(hasRoute)
    , m_routeReads(hasRoute && routeReads) {}

bool WaylandCopyState::isCopyTaken() const {
    return m_phase == Phase::taken || m_phase == Phase::clearDue || m_phase == Phase::checkingRoute;
}

WaylandCopyState::Actions WaylandCopyState::advance(const Event& event) {
    const Facts& facts = event.facts;
    switch (event.kind) {
    case EventKind::copied:
        // Every copy starts over; whether the route reaches the session is
        // asked again once the compositor has taken it.
        m_phase = Phase::awaitingEcho;
        m_repeats = 0;
        m_routeAttempts = 0;
        return {};
    case EventKind::echoed:
        if (m_phase != Phase::awaitingEcho)
            return {};
        m_phase = Phase::taken;
        if (m_hasRoute)
            return {Action::lookRoute};
        return {};
    case EventKind::selectionChanged:
        return onSelectionChanged(facts);
    case EventKind::focusIn:
        if (m_phase == Phase::clearDue)
            return clearThroughRouteOrFocus(facts);
        return {};
    case EventKind::focusOut:
        m_focusLostSinceClear = true;
        return {};
    case EventKind::serialInput:
        if (m_phase != Phase::repeatOnInput)
            return {};
        m_phase = Phase::repeatDue;
        return {Action::repeatSoon};
    case EventKind::repeatDue:
        if (m_phase != Phase::repeatDue)
            return {};
        // Only while the compositor still offers its copy of ours, and only
        // while nobody else can have copied since our clear.
        if (facts.owned || facts.offer != OfferShape::compositorCopy || m_focusLostSinceClear ||
            m_repeats >= maxRepeats) {
            m_phase = Phase::idle;
            return {};
        }
        ++m_repeats;
        m_phase = Phase::checkingClear;
        return {Action::clearThroughQt};
    case EventKind::deadline:
        return onDeadline(facts);
    case EventKind::routeLooked:
        m_reach = event.success ? Reach::reaches : Reach::misses;
        // A deadline that waits for the focus need not wait once the route
        // is known to reach the session.
        if (m_phase == Phase::clearDue && event.success)
            return clearThroughRouteOrFocus(facts);
        return {};
    case EventKind::routeCleared:
        if (!event.success)
            return onRouteMissed(facts);
        m_phase = Phase::checkingRoute;
        return {Action::checkRouteLater};
    case EventKind::routeFoundOther:
        // Never a clear through Qt now: Qt may not have heard of the loss
        // yet, and would empty the other program's copy. A route seen to
        // reach the session is asked again while our source still seems to
        // be there.
        if (facts.owned && ++m_routeAttempts < maxRouteAttempts) {
            m_phase = Phase::clearDue;
            return {Action::retryRouteLater};
        }
        return settleAs(Phase::idle);
    case EventKind::routeCheckDue:
        if (m_phase != Phase::checkingRoute)
            return {};
        if (!facts.owned)
            return settleAs(Phase::idle);
        // Our source is still the selection: the route missed it.
        m_phase = Phase::taken;
        return onRouteMissed(facts);
    case EventKind::routeRetryDue:
        if (m_phase == Phase::clearDue)
            return clearThroughRouteOrFocus(facts);
        return {};
    case EventKind::takeOverChecked:
        if (m_phase != Phase::checkingTakeOver)
            return {};
        return settleAs(Phase::idle);
    }
    return {};
}

WaylandCopyState::Actions WaylandCopyState::onSelectionChanged(const Facts& facts) {
    if (facts.owned)
        return {};
    switch (m_phase) {
    case Phase::awaitingEcho:
        // Someone else's copy came first: ours was never taken.
        return settleAs(Phase::idle);
    case Phase::taken:
    case Phase::clearDue:
        // Another program's offer replaced ours. Only a route that reads the
        // selection can tell whether it holds our text again.
        if (m_routeReads) {
            m_phase = Phase::takenOver;
            return {};
        }
        return settleAs(Phase::idle);
    case Phase::checkingRoute: {
        // The compositor withdrew our source after the route's clear.
        m_phase = Phase::idle;
        return {Action::releaseRoute, Action::settle};
    }
    case Phase::checkingClear:
    case Phase::repeatOnInput:
        // The answer to our clear. The compositor's copy of ours is cleared
        // again with the next input; another program's copy is theirs.
        if (facts.offer == OfferShape::compositorCopy && !m_focusLostSinceClear &&
            m_repeats < maxRepeats) {
            m_phase = Phase::repeatOnInput;
            return {};
        }
        if (facts.offer == OfferShape::other)
            m_phase = Phase::idle;
        return {};
    case Phase::idle:
    case Phase::repeatDue:
    case Phase::takenOver:
    case Phase::checkingTakeOver:
        return {};
    }
    return {};
}

WaylandCopyState::Actions WaylandCopyState::onDeadline(const Facts& facts) {
    switch (m_phase) {
    case Phase::awaitingEcho:
        // Never taken: the clipboard holds someone else's content.
        return settleAs(Phase::idle);
    case Phase::taken:
    case Phase::clearDue:
        return clearThroughRouteOrFocus(facts);
    case Phase::takenOver:
        m_phase = Phase::checkingTakeOver;
        return {Action::checkTakeOver};
    case Phase::idle:
    case Phase::checkingRoute:
    case Phase::checkingClear:
    case Phase::repeatOnInput:
    case Phase::repeatDue:
    case Phase::checkingTakeOver:
        return {};
    }
    return {};
}

WaylandCopyState::Actions WaylandCopyState::clearThroughRouteOrFocus(const Facts& facts) {
    // Only a route seen to reach this session is used: one that has not
    // answered yet, or that missed, could hold the GUI thread on a display
    // that is not ours.
    if (m_reach == Reach::reaches && facts.owned) {
        m_phase = Phase::taken;
        return {Action::clearThroughRoute};
    }
    return clearWhenFocused(facts);
}

WaylandCopyState::Actions WaylandCopyState::clearWhenFocused(const Facts& facts) {
    if (!facts.focused && facts.windowShown) {
        m_phase = Phase::clearDue;
        return {};
    }
    // With no window left no focus-in can come: this is the last chance.
    if (!facts.owned)
        return settleAs(Phase::idle);
    m_phase = Phase::checkingClear;
    m_focusLostSinceClear = false;
    return {Action::clearThroughQt, Action::settle};
}

WaylandCopyState::Actions WaylandCopyState::onRouteMissed(const Facts& facts) {
    // GNOME Shell starts its Xwayland when the route connects, and Mutter
    // shows the clipboard there a moment later: asked again while the clear
    // would wait for the focus anyway.
    if (++m_routeAttempts < maxRouteAttempts && !facts.focused && facts.windowShown) {
        m_phase = Phase::clearDue;
        return {Action::retryRouteLater};
    }
    return clearWhenFocused(facts);
}

WaylandCopyState::Actions WaylandCopyState::settleAs(Phase phase) {
    m_phase = phase;
    return {Action::settle};
}

WaylandCopyState::QuitPlan WaylandCopyState::quit(const Facts& facts) {
    QuitPlan plan;
    if (isCopyTaken()) {
        plan.throughRoute = m_reach == Reach::reaches && facts.owned;
        plan.throughQt = true;
    }
    plan.checkTakeOver = m_phase == Phase::takenOver;
    m_phase = Phase::idle;
    return plan;
}

} // namespace lunotar
