pragma ComponentBehavior: Bound

import QtQuick

// The About window: a fixed-size dialog around AboutView. Escape (or
// Ctrl+W) closes it, as dialogs on the desktop.
Window {
    id: root

    objectName: "aboutWindow"
    title: "Über Lunotar"
    width: about.implicitWidth
    height: about.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: about.palette.window

    Shortcut {
        sequences: ["Escape", "Ctrl+W"]
        context: Qt.WindowShortcut
        onActivated: root.close()
    }

    AboutView {
        id: about

        anchors.fill: parent
        focus: true
    }
}
