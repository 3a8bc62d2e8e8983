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
    // Where the focus is in this view's window, for the alert: Window is
    // attached to items only, and the alert is a popup.
    readonly property Item windowFocusItem: Window.activeFocusItem

    function makeAlertWhenNeeded() {
        if (model.hasError && !root.alert)
            root.alert = alertComponent.createObject(root, {
                "model": model
            });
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

        ErrorAlert {
            objectName: "errorAlert"
            windowFocusItem: root.windowFocusItem
        }
    }
}
