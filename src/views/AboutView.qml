pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls

// The About window's content. Its fixed size is what sizes the window.
Pane {
    id: root

    implicitWidth: Theme.aboutWidth
    implicitHeight: Theme.aboutHeight
    padding: Theme.aboutInset

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width
        spacing: Theme.aboutSpacing

        Image {
            objectName: "aboutIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.aboutIconSize
            Layout.preferredHeight: Theme.aboutIconSize
            sourceSize.width: Theme.aboutIconSize
            sourceSize.height: Theme.aboutIconSize
            source: Qt.resolvedUrl("icons/lunotar.svg")
            fillMode: Image.Stretch
            Accessible.role: Accessible.Graphic
            Accessible.name: "Lunotar"
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Lunotar"
            font: Theme.title
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            objectName: "aboutVersion"
            text: "Version " + Qt.application.version
            font: Theme.body
            color: Theme.secondary(palette.windowText, palette.window)
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Sichere Passwörter. Lokal geschmiedet."
            font: Theme.headline
        }

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.aboutDividerWidth
            Layout.preferredHeight: 1
            color: palette.mid
        }

        Label {
            Layout.fillWidth: true
            text: "Keine Cloud, keine Konten, keine Passwortspeicherung."
            font: Theme.caption
            color: Theme.secondary(palette.windowText, palette.window)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
