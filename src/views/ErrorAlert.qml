pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lunotar.ViewModel

// The alert "Einstellung prüfen" for the model's error message: window-modal,
// shown exactly while the model has a message, and dismissing it (OK or
// Escape) clears the message.
Dialog {
    id: alert

    required property GeneratorViewModel model
    // Where the focus is in the window, while the alert is not up.
    required property Item windowFocusItem
    // Where the keyboard focus was when the alert came up; it goes back there
    // when the alert goes.
    property Item focusBefore: null
    // The window behind is dimmed, and the alert's edge stands out at least
    // 3:1 (as the controls' outlines) from both sides of it, the alert and
    // the dimmed window, in light and dark alike: Fusion's shade and edge are
    // for light windows.
    readonly property color dimming: Theme.dimming(alert.palette.window)
    readonly property color dimmedWindow: Qt.rgba(alert.palette.window.r * (1 - alert.dimming.a), alert.palette.window.g * (1 - alert.dimming.a), alert.palette.window.b * (1 - alert.dimming.a), 1)
    // Of the two sides, the one nearer the text colour.
    readonly property color edgeSide: Theme.contrast(alert.palette.windowText, alert.dimmedWindow) < Theme.contrast(alert.palette.windowText, alert.palette.window) ? alert.dimmedWindow : alert.palette.window

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 40 : 360)
    title: "Einstellung prüfen"
    padding: 12
    modal: true
    // Escape only reaches a popup that has the focus.
    focus: true
    closePolicy: Popup.CloseOnEscape
    // However the alert goes away, the message goes with it.
    visible: alert.model.hasError
    onAboutToShow: alert.focusBefore = alert.windowFocusItem
    // "OK" takes the focus and shows it, as in a message box: Return,
    // Enter, Space and Escape close it at once, and a screen reader
    // hears the alert first (assertive), then the button.
    onOpened: {
        alertAnnouncer.say(alert.title + ": " + alert.model.errorMessage, true);
        okButton.forceActiveFocus(Qt.TabFocusReason);
    }
    onClosed: {
        alert.model.dismissError();
        alert.focusBefore?.forceActiveFocus(Qt.OtherFocusReason);
        alert.focusBefore = null;
    }

    background: Rectangle {
        objectName: "alertBackground"
        color: alert.palette.window
        border.color: Theme.boundary(alert.palette.windowText, alert.edgeSide)
        radius: 2

        Rectangle {
            z: -1
            x: 1
            y: 1
            width: parent.width
            height: parent.height
            color: alert.palette.shadow
            opacity: 0.2
            radius: 2
        }
    }

    Overlay.modal: Rectangle {
        color: alert.dimming
    }

    // The dialog's width decides; the height follows the wrapped
    // message.
    Item {
        objectName: "alertMessage"
        implicitHeight: message.implicitHeight
        width: parent.width
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Accessible.description: alert.model.errorMessage

        Label {
            id: message

            objectName: "errorMessage"
            width: parent.width
            text: alert.model.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Theme.body
            Accessible.ignored: true
        }

        Announcer {
            id: alertAnnouncer
        }
    }

    footer: DialogButtonBox {
        Button {
            id: okButton

            objectName: "errorOkButton"
            text: "OK"
            Accessible.name: text
            font: Theme.body
            onClicked: alert.reject()
            Keys.onReturnPressed: alert.reject()
            Keys.onEnterPressed: alert.reject()

            // Shown whenever it has the focus, as a message box's
            // button does: also when the alert came up before the
            // window was active.
            FocusFrame {
                shown: okButton.activeFocus
            }

            background: ButtonBackground {
                control: okButton
            }
        }
    }
}
