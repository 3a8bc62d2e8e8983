pragma ComponentBehavior: Bound

import QtQuick

// Says a short message to a screen reader without moving the focus. Qt 6.4
// has no announcement call; what Orca does read out is a plain item of the
// notification role that turns visible, so each message shows such an item
// anew. It has no size and draws nothing. A Label would stay a label whatever
// role it is given, and Orca ignores those.
Item {
    id: root

    // The text of the last message, for the tests.
    readonly property string lastMessage: notice.message

    // `assertive`: for errors. The notification role has no politeness of
    // its own, so both kinds are read the same way here.
    function say(message: string, assertive: bool) {
        notice.visible = false;
        notice.message = message;
        notice.visible = true;
    }

    width: 0
    height: 0

    Item {
        id: notice

        property string message

        visible: false
        Accessible.role: Accessible.Notification
        Accessible.name: notice.message
    }
}
