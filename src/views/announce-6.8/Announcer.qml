pragma ComponentBehavior: Bound

import QtQuick

// Says a short message to a screen reader without moving the focus, through
// Qt's announcement call: Orca reads it in the queue (polite) or at once
// (assertive).
Item {
    id: root

    // The text of the last message, for the tests.
    property string lastMessage
    // Whether a screen reader reads the content of a Qt Quick text item by
    // itself: on Qt 6.8 Orca does, so a description need not repeat it.
    readonly property bool readsTextContent: true

    function say(message: string, assertive: bool) {
        root.lastMessage = message;
        root.Accessible.announce(message, assertive ? Accessible.Assertive : Accessible.Polite);
    }

    width: 0
    height: 0
}
