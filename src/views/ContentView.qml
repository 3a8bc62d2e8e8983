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
            onClosed: model.dismissError()

            Label {
                objectName: "errorMessage"
                width: parent.width
                text: model.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Theme.body
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "errorOkButton"
                    text: "OK"
                    Accessible.name: text
                    font: Theme.body
                    onClicked: alert.reject()
                }
            }
        }
    }
}
