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
    // The pane has the focus when the window opens, and a screen reader reads
    // what has the focus: Orca 51 reads its name and description, and not
    // the labels around it.
    Accessible.role: Accessible.Pane
    Accessible.description: tagline.text + " " + statement.text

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
            id: tagline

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
            id: statement

            Layout.fillWidth: true
            text: "Keine Cloud, keine Konten, keine Passwortspeicherung."
            font: Theme.caption
            color: Theme.secondary(palette.windowText, palette.window)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
