pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Lunotar
import Lunotar.ViewModel

// The main window's content: the settings beside the result, over one model
// that lives as long as this view.
Item {
    id: root

    required property AppServices services

    // The alert for the model's message, made the first time there is one:
    // most runs never need it.
    property Dialog alert: null

    function makeAlertWhenNeeded() {
        if (model.hasError && !root.alert)
            root.alert = alertComponent.createObject(root);
    }

    implicitWidth: Theme.contentMinimumWidth
    implicitHeight: Theme.contentMinimumHeight

    // A model whose very first generation failed has its message already.
    Component.onCompleted: root.makeAlertWhenNeeded()

    GeneratorViewModel {
        id: model

        objectName: "generatorModel"
        services: root.services
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SettingsPanel {
            objectName: "settingsPanel"
            Layout.preferredWidth: Theme.settingsWidth
            Layout.fillHeight: true
            model: model
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: palette.mid
        }

        ResultPanel {
            objectName: "resultPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: model
        }
    }

    Connections {
        function onErrorMessageChanged() {
            root.makeAlertWhenNeeded();
        }

        target: model
    }

    Component {
        id: alertComponent

        Dialog {
            id: alert

            // Where the keyboard focus was when the alert came up; it goes
            // back there when the alert goes.
            property Item focusBefore: null

            objectName: "errorAlert"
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
            visible: model.hasError
            onAboutToShow: alert.focusBefore = root.Window.activeFocusItem
            // "OK" takes the focus and shows it, as in a message box: Return,
            // Enter, Space and Escape close it at once, and a screen reader
            // hears the alert first (assertive), then the button.
            onOpened: {
                alertAnnouncer.say(alert.title + ": " + model.errorMessage, true);
                okButton.forceActiveFocus(Qt.TabFocusReason);
            }
            onClosed: {
                model.dismissError();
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
                Accessible.description: model.errorMessage

                Label {
                    id: message

                    objectName: "errorMessage"
                    width: parent.width
                    text: model.errorMessage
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
    }
}
