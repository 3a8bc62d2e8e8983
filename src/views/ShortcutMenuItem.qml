pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls

// A menu entry that shows its action's shortcut at the right, as desktop
// menus do; Qt Quick Controls 6.4 show only the text.
MenuItem {
    id: root

    readonly property string shortcutText: root.action && root.action.shortcut ? Theme.shortcutText(String(root.action.shortcut)) : ""
    readonly property color foreground: root.highlighted ? root.palette.highlightedText : root.palette.windowText

    contentItem: RowLayout {
        spacing: Theme.menuShortcutSpacing

        Label {
            Layout.fillWidth: true
            text: root.text
            font: root.font
            color: root.foreground
        }

        Label {
            objectName: "shortcutText"
            text: root.shortcutText
            visible: text.length > 0
            font: root.font
            color: root.highlighted ? root.foreground : Theme.secondary(root.foreground, root.palette.base)
        }
    }

    // Fusion's, in the accent colour made dark (or light) enough for the
    // entry's text.
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 20
        color: Theme.readable(root.palette.highlight, root.palette.highlightedText)
        visible: root.down || root.highlighted
    }
}
