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
    // Where the keyboard focus was when the alert came up; it goes back there
    // when the alert goes.
    property Item focusBefore: null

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
    onAboutToShow: alert.focusBefore = alert.parent ? alert.parent.Window.activeFocusItem : null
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
