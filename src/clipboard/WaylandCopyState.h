#pragma once

#include <cstdint>
#include <vector>

namespace lunotar {

// Where our last copy stands with a Wayland compositor, and what to do next:
// every rule of WaylandClipboard in one place. It knows nothing of Qt or of
// the protocol: WaylandClipboard tells it what happened (an Event, with the
// Facts seen at that moment) and carries out the Actions it answers with, in
// their order. Results of actions (a route's clear, a look) come back as
// events of their own.
//
// Nothing here ever reads the content of the clipboard. Whether the
// clipboard still holds our copy is decided from our own source (the
// compositor withdraws it when anyone else copies) and, from outside the
// focus, from our copy's marker type. What a compositor offers after a clear
// of ours is judged by its types alone (OfferShape).
class WaylandCopyState {
public:
    enum class Phase : std::uint8_t {
        // Nothing of ours to clear: no copy yet, one the compositor never
        // took, or one that is gone for good.
        idle,
        // Written; the compositor's echo, while we keep the focus, shows that
        // it took the copy. A copy is never cleared before it was taken.
        awaitingEcho,
        // Taken: its deadline, the window's close or the quit clears it.
        taken,
        // Taken, and its deadline came without the focus and without a route
        // that reaches the session: the next focus-in (or the route's late
        // answer) clears it.
        clearDue,
        // Cleared through the route: whether the compositor withdrew our
        // source shows a moment later.
        checkingRoute,
        // Cleared through Qt; what the compositor offers next shows whether
        // it took the clear or offers its own copy of ours again.
        checkingClear,
        // The compositor still offers its own copy of ours: the next input
        // that brings a newer serial repeats the clear.
        repeatOnInput,
        // That input came: the repeat runs once the event has been handled.
        repeatDue,
        // Taken, then another program's offer replaced ours (a clipboard
        // manager re-offers what it stored). At the deadline a route that
        // can read the selection checks, off the GUI thread, whether that
        // offer is our very text, and empties it if so.
        takenOver,
        // That check runs.
        checkingTakeOver,
    };

    // What the compositor offers while our source is not the selection,
    // judged by its MIME types alone.
    enum class OfferShape : std::uint8_t {
        // Nothing is offered.
        none,
        // One text type alone, without our marker: what weston and Mutter
        // offer of their own copy of a selection whose source went away.
        compositorCopy,
        // Anything else: another program's copy.
        other,
    };

    struct Facts {
        // Our source is the selection (Qt owns the clipboard).
        bool owned = false;
        // One of our windows has the keyboard focus.
        bool focused = false;
        // One of our windows is shown; without one no focus-in can come.
        bool windowShown = true;
        OfferShape offer = OfferShape::none;
    };

    enum class EventKind : std::uint8_t {
        copied,
        // The compositor echoed our copy while we kept the focus.
        echoed,
        // Qt's clipboard changed, not by a write of ours.
        selectionChanged,
        focusIn,
        focusOut,
        // Input that brings a new serial reached one of our windows.
        serialInput,
        // The copy's deadline.
        deadline,
        // The route answered whether it sees our copy (`success`).
        routeLooked,
        // The route's clear: `success` when it emptied our copy.
        routeCleared,
        // The route's clear found the selection without our marker: someone
        // else copied since (the loss of our source is on its way).
        routeFoundOther,
        routeCheckDue,
        routeRetryDue,
        repeatDue,
        // The take-over check is done (`success`: it emptied our text).
        takeOverChecked,
    };

    struct Event {
        EventKind kind;
        Facts facts;
        bool success = false;
    };

    enum class Action : std::uint8_t {
        // Ask the route, off the GUI thread, whether it sees our copy; the
        // answer comes as routeLooked.
        lookRoute,
        // Clear through the route now; the result comes as routeCleared.
        clearThroughRoute,
        // Replace the content with nothing and withdraw it, through Qt.
        clearThroughQt,
        checkRouteLater,
        retryRouteLater,
        // Run repeatDue once the current event has been handled.
        repeatSoon,
        // Check off the GUI thread whether the offer is our text and empty it
        // if so; the answer comes as takeOverChecked.
        checkTakeOver,
        // The route may drop what it holds for its hand-over.
        releaseRoute,
        // No clear of this copy is to come any more.
        settle,
    };
    using Actions = std::vector<Action>;

    // `hasRoute`: a route to clear without the focus exists (it may still not
    // reach the session). `routeReads`: it can also read the selection,
    // which a take-over check needs.
    WaylandCopyState(bool hasRoute, bool routeReads);

    Actions advance(const Event& event);

    // What a quit (or a close where no later chance comes) does, whatever the
    // phase: clear through the route first while it reaches us, then through
    // Qt where our source is still there. The phase is idle afterwards.
    struct QuitPlan {
        bool throughRoute = false;
        bool throughQt = false;
        bool checkTakeOver = false;
    };
    QuitPlan quit(const Facts& facts);

    Phase phase() const { return m_phase; }
    // Whether the compositor took our last copy and it was not cleared since.
    bool isCopyTaken() const;
    // Whether the route was seen to reach the session our window is on.
    bool doesRouteReach() const { return m_reach == Reach::reaches; }

    // A clear that a read-back still shows as ignored is repeated at most
    // this often; then the compositor is left alone rather than fought.
    static constexpr int maxRepeats = 5;
    // A route that does not carry out a clear while the compositor still
    // holds our source is asked again this often.
    static constexpr int maxRouteAttempts = 4;

private:
    enum class Reach : std::uint8_t { unknown, reaches, misses };

    Actions onDeadline(const Facts& facts);
    Actions clearThroughRouteOrFocus(const Facts& facts);
    Actions clearWhenFocused(const Facts& facts);
    Actions onRouteMissed(const Facts& facts);
    Actions onSelectionChanged(const Facts& facts);
    Actions settleAs(Phase phase);

    bool m_hasRoute;
    bool m_routeReads;
    Phase m_phase = Phase::idle;
    Reach m_reach = Reach::unknown;
    int m_repeats = 0;
    int m_routeAttempts = 0;
    // Since the last clear through Qt, our window lost the focus at least
    // once: another program may have copied meanwhile, so what is offered
    // then is no longer taken for the compositor's copy of ours.
    bool m_focusLostSinceClear = false;
};

} // namespace lunotar
