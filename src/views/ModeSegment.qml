pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// One segment of the mode switch: a radio button drawn as a segment, so that
// a screen reader hears "Auswahlknopf, 1 von 2" and not a check box. The
// chosen segment is filled with the accent colour; every segment has an
// outline that stands out from the pane in light and dark.
RadioButton {
    id: root

    // Where the segment stands in its group, from 0, and how many there are.
    required property int position
    required property int count

    font: Theme.body
    padding: 6
    // Only the chosen segment is a stop of the Tab order; the arrow keys
    // move within the group.
    activeFocusOnTab: root.checked
    Accessible.name: root.text
    // Qt gives Orca no group relation to count from, so the position is said
    // with the segment.
    Accessible.description: (root.position + 1) + " von " + root.count

    indicator: null

    contentItem: Text {
        text: root.text
        font: root.font
        color: root.checked ? root.palette.highlightedText : root.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 26
        radius: 3
        // The chosen one in the accent colour, dark (or light) enough for
        // its text.
        color: root.checked ? Theme.readable(root.palette.highlight, root.palette.highlightedText) : root.down ? Qt.darker(root.palette.button, 1.1) : root.palette.button
        border.color: root.checked ? Theme.accentEdge(root.palette.highlight, color, root.palette.windowText, root.palette.window) : Theme.boundary(root.palette.windowText, root.palette.window)

        FocusFrame {
            shown: root.visualFocus
        }
    }
}
