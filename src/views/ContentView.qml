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

    implicitWidth: Theme.contentMinimumWidth
    implicitHeight: Theme.contentMinimumHeight

    GeneratorViewModel {
        id: model

        objectName: "generatorModel"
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
        // Shown exactly while the model holds a message, an empty one included;
        // however the alert goes away, the message goes with it.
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
