pragma ComponentBehavior: Bound

import QtQuick
import "pacing.js" as Pacing

// Says a short message to a screen reader without moving the focus, through
// Qt's announcement call: Orca reads it in the queue (polite) or at once
// (assertive). Messages that come close after another of the program's wait
// their turn (pacing.js).
Item {
    id: root

    // The text of the last message, for the tests.
    property string lastMessage
    // Messages waiting for their turn, oldest first.
    property list<string> waiting
    property list<bool> waitingAssertive

    function say(message: string, assertive: bool) {
        const wait = Pacing.book(Date.now());
        if (wait === 0 && root.waiting.length === 0) {
            root.send(message, assertive);
            return;
        }
        root.waiting.push(message);
        root.waitingAssertive.push(assertive);
        turn.interval = Math.max(1, wait);
        turn.start();
    }

    function send(message: string, assertive: bool) {
        root.lastMessage = message;
        root.Accessible.announce(message, assertive ? Accessible.Assertive : Accessible.Polite);
    }

    width: 0
    height: 0

    Timer {
        id: turn

        onTriggered: {
            root.send(root.waiting.shift(), root.waitingAssertive.shift());
            if (root.waiting.length > 0)
                turn.restart();
        }
    }
}
