// The rules of the Wayland clipboard, step by step: each row is a story of
// events with the facts seen at each, and what the state answers to its
// last event.

#include "clipboard/WaylandCopyState.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <vector>

using lunotar::WaylandCopyState;
using Action = WaylandCopyState::Action;
using Actions = WaylandCopyState::Actions;
using Event = WaylandCopyState::EventKind;
using Facts = WaylandCopyState::Facts;
using Phase = WaylandCopyState::Phase;
using Shape = WaylandCopyState::OfferShape;

namespace {

// One event as advance() gets it. `success` is the answer carried by routeLooked, routeCleared and
// takeOverChecked; the other events here leave it false.
struct Step {
    Event kind;
    Facts facts;
    bool success = false;
};
using Story = std::vector<Step>;

// Facts that come up again and again.
const Facts ownedFocused{true, true, true, Shape::none};
// In order, the four values say whether the clipboard's source is still ours, whether we have the
// focus, whether a window is left, and what kind of foreign offer is seen.
const Facts ownedUnfocused{true, false, true, Shape::none};
const Facts ownedNoWindow{true, false, false, Shape::none};
const Facts compositorCopy{false, true, true, Shape::compositorCopy};
const Facts otherCopy{false, true, true, Shape::other};
// Unlike the two before it, nothing is offered at all: our source is gone and nobody has replaced
// it.
const Facts emptied{false, true, true, Shape::none};

// A copy the compositor took.
Story taken() {
    // Both events are needed. After `copied` alone the state still awaits the echo, and a deadline
    // then clears nothing.
    return {{Event::copied, ownedFocused}, {Event::echoed, ownedFocused}};
}
// The left story is taken by value and extended, so neither operand changes and chains of + read
// in the order of events.
Story operator+(Story story, const Story& more) {
    story.insert(story.end(), more.begin(), more.end());
    return story;
}
// A successful look is what makes the route usable; taken() alone leaves it unproven even if a
// route exists.
Story takenWithReachingRoute() {
    return taken() + Story{{Event::routeLooked, ownedFocused, true}};
}

} // namespace

// Lets the test tables carry these types. The macro specialises a Qt template and so has to stand
// outside the namespaces.
Q_DECLARE_METATYPE(Story)
Q_DECLARE_METATYPE(Actions)
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(Facts)

namespace lunotar {

// For the failure messages.
char* toString(const std::vector<WaylandCopyState::Action>& actions) {
    // Writes the numeric enum values, each followed by a space; trimming drops the last one.
    // Actions 2 and 5 give "[2 5]", no actions "[]".
    QByteArray text = "[";
    for (const Action action : actions)
        text += QByteArray::number(static_cast<int>(action)) + ' ';
    // QTest frees the text with delete[], so it must come from qstrdup. The function is in
    // namespace lunotar so that QCOMPARE finds it through the type of its argument.
    return qstrdup(text.trimmed() + ']');
}
char* toString(WaylandCopyState::Phase phase) {
    return qstrdup(QByteArray::number(static_cast<int>(phase)));
}

} // namespace lunotar

// For a slot with a matching _data slot, Qt Test fills the table first and then calls the test
// once per row. The two without one drive the state in loops up to its limits.
class WaylandCopyStateTest : public QObject {
    Q_OBJECT

private slots:
    void story_data();
    void story();
    void repeatsAreBounded();
    void routeMissesAreRetriedThenLeftToTheFocus();
    void quit_data();
    void quit();
};

// lastActions is the answer to the final event only; what earlier events answered is not compared.
// To pin an action in the middle of a story, add a row that ends there, as several rows here do.
void WaylandCopyStateTest::story_data() {
    QTest::addColumn<bool>("hasRoute");
    QTest::addColumn<bool>("routeReads");
    QTest::addColumn<Story>("story");
    QTest::addColumn<Actions>("lastActions");
    QTest::addColumn<Phase>("phase");

    QTest::addRow("a copy never echoed is never cleared")
        << false << false << Story{{Event::copied, ownedFocused}, {Event::deadline, ownedFocused}}
        << Actions{Action::settle} << Phase::idle;
    QTest::addRow("someone else's copy before the echo: never ours")
        << false << false
        << Story{{Event::copied, ownedFocused}, {Event::selectionChanged, otherCopy}}
        << Actions{Action::settle} << Phase::idle;
    // The state only asks for the look. The answer has to come back as a routeLooked event, and
    // until then the phase is plain `taken`.
    QTest::addRow("taken: the route is asked, off the GUI thread")
        << true << false << taken() << Actions{Action::lookRoute} << Phase::taken;
    QTest::addRow("no route: nothing to ask")
        << false << false << taken() << Actions{} << Phase::taken;
    // settle comes together with the clear and not after its check: the phase stays checkingClear,
    // so that a copy offered again by the compositor can still be met.
    QTest::addRow("deadline, focused: cleared through Qt")
        << false << false << taken() + Story{{Event::deadline, ownedFocused}}
        << Actions{Action::clearThroughQt, Action::settle} << Phase::checkingClear;
    QTest::addRow("deadline, unfocused, no route: waits for the focus")
        << false << false << taken() + Story{{Event::deadline, ownedUnfocused}} << Actions{}
        << Phase::clearDue;
    // Continues the row before: the clear held back in clearDue is made as soon as the focus
    // returns.
    QTest::addRow("the focus comes back: cleared")
        << false << false
        << taken() + Story{{Event::deadline, ownedUnfocused}, {Event::focusIn, ownedFocused}}
        << Actions{Action::clearThroughQt, Action::settle} << Phase::checkingClear;
    // Without a window no focus can be waited for, so the clear is tried at once, where
    // ownedUnfocused would have led to clearDue.
    QTest::addRow("deadline with no window left: the last chance")
        << false << false << taken() + Story{{Event::deadline, ownedNoWindow}}
        << Actions{Action::clearThroughQt, Action::settle} << Phase::checkingClear;
    // The route is used only once a look, off the GUI thread, has seen our
    // copy through it: one that has not answered may be a display that never
    // answers.
    QTest::addRow("route not answered yet: the focus rule, never the route")
        << true << false << taken() + Story{{Event::deadline, ownedUnfocused}} << Actions{}
        << Phase::clearDue;
    // A look that failed is treated like no answer and like no route: the deadline just waits in
    // clearDue.
    QTest::addRow("route seen to miss: the focus rule")
        << true << false
        << taken() +
               Story{{Event::routeLooked, ownedUnfocused, false}, {Event::deadline, ownedUnfocused}}
        << Actions{} << Phase::clearDue;
    // The phase stays `taken` while the route works; only the routeCleared event moves it on.
    QTest::addRow("route reaches: deadline in the background")
        << true << false << takenWithReachingRoute() + Story{{Event::deadline, ownedUnfocused}}
        << Actions{Action::clearThroughRoute} << Phase::taken;
    // The two events in the other order than above. The look that succeeds after the deadline
    // releases the clear from clearDue, without any focus.
    QTest::addRow("the route's late answer clears a waiting deadline")
        << true << false
        << taken() +
               Story{{Event::deadline, ownedUnfocused}, {Event::routeLooked, ownedUnfocused, true}}
        << Actions{Action::clearThroughRoute} << Phase::taken;
    // A reported success does not settle yet, because the facts still call the source ours. It
    // takes the withdrawal in the next row to finish.
    QTest::addRow("route cleared: checked later")
        << true << false
        << takenWithReachingRoute() +
               Story{{Event::deadline, ownedUnfocused}, {Event::routeCleared, ownedUnfocused, true}}
        << Actions{Action::checkRouteLater} << Phase::checkingRoute;
    // Now the facts agree with the route's report, so the route is released and the copy settled
    // in one answer.
    QTest::addRow("route cleared and our source withdrawn: done")
        << true << false
        << takenWithReachingRoute() + Story{{Event::deadline, ownedUnfocused},
                                            {Event::routeCleared, ownedUnfocused, true},
                                            {Event::selectionChanged, emptied}}
        << Actions{Action::releaseRoute, Action::settle} << Phase::idle;
    // The race of a deadline: the route finds another program's copy while
    // Qt has not yet heard that our source is gone.
    QTest::addRow("the route finds another copy: never a clear through Qt")
        << true << false
        << takenWithReachingRoute() +
               Story{{Event::deadline, ownedFocused}, {Event::routeFoundOther, ownedFocused}}
        << Actions{Action::retryRouteLater} << Phase::clearDue;
    // The same event as in the row before, but the facts already show our source gone. There is
    // nothing left of ours to clear and so no retry.
    QTest::addRow("the route finds another copy, our source gone: settled")
        << true << false
        << takenWithReachingRoute() +
               Story{{Event::deadline, ownedFocused}, {Event::routeFoundOther, otherCopy}}
        << Actions{Action::settle} << Phase::idle;
    // The copy is given up at selectionChanged already, since this route cannot read. The deadline
    // that still comes must find the idle phase and do nothing.
    QTest::addRow("another program copies: its copy is left alone")
        << true << false
        << takenWithReachingRoute() +
               Story{{Event::selectionChanged, otherCopy}, {Event::deadline, otherCopy}}
        << Actions{} << Phase::idle;
    // Seeing the compositor's copy is not enough: the repeat is asked for only at the next input
    // event, and it is made later, on its own event.
    QTest::addRow("the compositor offers its copy of ours after the clear: repeat on input")
        << false << false
        << taken() + Story{{Event::deadline, ownedFocused},
                           {Event::selectionChanged, compositorCopy},
                           {Event::serialInput, compositorCopy}}
        << Actions{Action::repeatSoon} << Phase::repeatDue;
    // No settle this time, as the first clear brought it already. The phase returns to
    // checkingClear, from where another repeat can follow.
    QTest::addRow("the repeat clears again")
        << false << false
        << taken() + Story{{Event::deadline, ownedFocused},
                           {Event::selectionChanged, compositorCopy},
                           {Event::serialInput, compositorCopy},
                           {Event::repeatDue, compositorCopy}}
        << Actions{Action::clearThroughQt} << Phase::checkingClear;
    // The clipboard is empty, so the input finds nothing to clear again, yet the state goes on
    // watching in checkingClear.
    QTest::addRow("the clear took: input repeats nothing")
        << false << false
        << taken() + Story{{Event::deadline, ownedFocused},
                           {Event::selectionChanged, emptied},
                           {Event::serialInput, emptied}}
        << Actions{} << Phase::checkingClear;
    // Told apart from the compositor's copy only by the offer's shape. It ends the watch for good:
    // the phase is idle.
    QTest::addRow("another program's copy after the clear is theirs")
        << false << false
        << taken() + Story{{Event::deadline, ownedFocused},
                           {Event::selectionChanged, otherCopy},
                           {Event::serialInput, otherCopy}}
        << Actions{} << Phase::idle;
    // Without the focus someone else may have copied, with one text type
    // like a compositor's copy: what is offered then is never cleared.
    QTest::addRow("the focus went away after the clear: a lone text type is not ours")
        << false << false
        << taken() + Story{{Event::deadline, ownedFocused},
                           {Event::focusOut, emptied},
                           {Event::focusIn, compositorCopy},
                           {Event::selectionChanged, compositorCopy},
                           {Event::serialInput, compositorCopy}}
        << Actions{} << Phase::checkingClear;
    // The facts are looked at afresh when the repeat is due. Going by those that asked for it
    // would clear the other program's copy.
    QTest::addRow("the offer changed before the repeat ran: nothing cleared")
        << false << false
        << taken() + Story{{Event::deadline, ownedFocused},
                           {Event::selectionChanged, compositorCopy},
                           {Event::serialInput, compositorCopy},
                           {Event::repeatDue, otherCopy}}
        << Actions{} << Phase::idle;
    // A clipboard manager replaced our offer with its own (clipman): where
    // the route reads, the deadline checks whether it is our text.
    QTest::addRow("taken over, the route reads: the deadline still checks")
        << true << true << taken() + Story{{Event::selectionChanged, otherCopy}} << Actions{}
        << Phase::takenOver;
    // The check is asked for at the deadline and not at the takeover, so the text stays available
    // for its full time.
    QTest::addRow("taken over: checked at the deadline")
        << true << true
        << taken() + Story{{Event::selectionChanged, otherCopy}, {Event::deadline, otherCopy}}
        << Actions{Action::checkTakeOver} << Phase::checkingTakeOver;
    // Once the check has reported back, the state is finished with this copy.
    QTest::addRow("taken over: settled once checked")
        << true << true
        << taken() + Story{{Event::selectionChanged, otherCopy},
                           {Event::deadline, otherCopy},
                           {Event::takeOverChecked, otherCopy, true}}
        << Actions{Action::settle} << Phase::idle;
    // Differs from the rows above in routeReads alone: without reading, nobody could tell whose
    // text it is, so the copy is given up.
    QTest::addRow("taken over, the route cannot read: settled at once")
        << true << false << taken() + Story{{Event::selectionChanged, otherCopy}}
        << Actions{Action::settle} << Phase::idle;
    // A copy replaces whatever was going on, here a takeover still to be checked, and has to be
    // echoed again before it counts as taken.
    QTest::addRow("a new copy starts over")
        << true << true
        << taken() + Story{{Event::selectionChanged, otherCopy}, {Event::copied, ownedFocused}}
        << Actions{} << Phase::awaitingEcho;
}

void WaylandCopyStateTest::story() {
    QFETCH(bool, hasRoute);
    QFETCH(bool, routeReads);
    QFETCH(Story, story);
    QFETCH(Actions, lastActions);
    QFETCH(Phase, phase);

    WaylandCopyState state(hasRoute, routeReads);
    Actions actions;
    // Each step overwrites the answer, so after the loop `actions` holds the last one. The check
    // inside covers every step.
    for (const Step& step : story) {
        actions = state.advance({step.kind, step.facts, step.success});
        // A route that the state was told does not exist is never used.
        if (!hasRoute) {
            for (const Action action : actions)
                QVERIFY(action != Action::lookRoute && action != Action::clearThroughRoute &&
                        action != Action::checkTakeOver);
        }
    }
    // Both are needed: many rows expect no actions and are told apart by the phase alone.
    QCOMPARE(actions, lastActions);
    QCOMPARE(state.phase(), phase);
}

void WaylandCopyStateTest::repeatsAreBounded() {
    WaylandCopyState state(false, false);
    // Brings the state to checkingClear. The clear made by this deadline is the first one and is
    // not counted among the repeats below.
    for (const Step& step : taken() + Story{{Event::deadline, ownedFocused}})
        state.advance({step.kind, step.facts, step.success});
    int clears = 0;
    // Three times as many rounds as repeats are allowed, so a missing limit shows. With a limit of
    // 5, 15 rounds would have to give 5 clears.
    for (int round = 0; round < 3 * WaylandCopyState::maxRepeats; ++round) {
        // One full round: the old text is offered again, the user gives input, the repeat falls
        // due. Past the limit the same events must have no effect.
        state.advance({Event::selectionChanged, compositorCopy});
        state.advance({Event::serialInput, compositorCopy});
        const Actions actions = state.advance({Event::repeatDue, compositorCopy});
        clears +=
            static_cast<int>(std::count(actions.begin(), actions.end(), Action::clearThroughQt));
    }
    QCOMPARE(clears, WaylandCopyState::maxRepeats);
    // Once the repeats are used up, input does not even ask for another one.
    QCOMPARE(state.advance({Event::serialInput, compositorCopy}), Actions{});
}

void WaylandCopyStateTest::routeMissesAreRetriedThenLeftToTheFocus() {
    WaylandCopyState state(true, false);
    for (const Step& step : takenWithReachingRoute())
        state.advance({step.kind, step.facts, step.success});
    // This is the first attempt, which is why the loop starts at 1. With a limit of 3 the loop
    // would make two retries, and the miss after it would be the third.
    QCOMPARE(state.advance({Event::deadline, ownedUnfocused}), Actions{Action::clearThroughRoute});
    for (int attempt = 1; attempt < WaylandCopyState::maxRouteAttempts; ++attempt) {
        QCOMPARE(state.advance({Event::routeCleared, ownedUnfocused, false}),
                 Actions{Action::retryRouteLater});
        // Between a miss and its retry the clear is still owed, so the copy must not count as
        // settled.
        QCOMPARE(state.phase(), Phase::clearDue);
        QCOMPARE(state.advance({Event::routeRetryDue, ownedUnfocused}),
                 Actions{Action::clearThroughRoute});
    }
    // The last miss leaves the copy to the focus rule.
    QCOMPARE(state.advance({Event::routeCleared, ownedUnfocused, false}), Actions{});
    QCOMPARE(state.phase(), Phase::clearDue);
    // Even then the route is what the focus sets off, and not a clear through Qt: it has reached
    // our copy before, and the focus gives it a new attempt.
    QCOMPARE(state.advance({Event::focusIn, ownedFocused}), Actions{Action::clearThroughRoute});
}

// The last three columns are the expected plan. It can name two ways at once, as where the route
// reaches and our source still stands.
void WaylandCopyStateTest::quit_data() {
    QTest::addColumn<bool>("routeReads");
    QTest::addColumn<Story>("story");
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<bool>("throughRoute");
    QTest::addColumn<bool>("throughQt");
    QTest::addColumn<bool>("checkTakeOver");

    QTest::addRow("nothing taken")
        << false << Story{{Event::copied, ownedFocused}} << ownedFocused << false << false << false;
    // The state knows that a route exists, but no look has answered. So quitting relies on Qt
    // alone.
    QTest::addRow("taken, no route known")
        << false << taken() << ownedFocused << false << true << false;
    QTest::addRow("taken, route reaches")
        << false << takenWithReachingRoute() << ownedUnfocused << true << true << false;
    // With our source gone the route is left out, though it had reached the copy; the way through
    // Qt stays in the plan.
    QTest::addRow("taken, route reaches, source gone")
        << false << takenWithReachingRoute() << emptied << false << true << false;
    // The offer is another program's, so neither clear is planned, only the check whether it holds
    // our text.
    QTest::addRow("taken over, route reads")
        << true << taken() + Story{{Event::selectionChanged, otherCopy}} << otherCopy << false
        << false << true;
}

void WaylandCopyStateTest::quit() {
    QFETCH(bool, routeReads);
    QFETCH(Story, story);
    QFETCH(Facts, facts);
    QFETCH(bool, throughRoute);
    QFETCH(bool, throughQt);
    QFETCH(bool, checkTakeOver);

    // The route exists in every row here; whether it reaches is decided by the story alone.
    WaylandCopyState state(true, routeReads);
    for (const Step& step : story)
        state.advance({step.kind, step.facts, step.success});
    // The facts are those at the moment of quitting and may differ from the story's last step, as
    // in the rows with ownedUnfocused and emptied.
    const WaylandCopyState::QuitPlan plan = state.quit(facts);
    QCOMPARE(plan.throughRoute, throughRoute);
    QCOMPARE(plan.throughQt, throughQt);
    QCOMPARE(plan.checkTakeOver, checkTakeOver);
    // Whatever the plan, the state is done after quit() and expects no further events for this
    // copy.
    QCOMPARE(state.phase(), Phase::idle);
}

// The state gets its events and facts by hand and needs neither an application object nor an event
// loop.
QTEST_APPLESS_MAIN(WaylandCopyStateTest)
#include "WaylandCopyStateTest.moc"
