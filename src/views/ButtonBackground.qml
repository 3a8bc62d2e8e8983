pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The background of a push button. A standard one has the button colour with
// an outline that stands out at least 3:1 from the window in light and dark
// (Fusion's outline is a shade of the window colour and nearly vanishes on a
// dark one). A prominent one, the window's main action, is filled with the
// accent colour: Fusion's own panel lightens that into a gradient, too pale
// for the highlighted text colour on top.
Rectangle {
    id: root

    required property Button control
    property bool prominent: false

    // A prominent one's accent colour is made dark (or light) enough for its
    // text, in each of its states.
    readonly property color fill: root.prominent ? Theme.readable(root.control.palette.highlight, root.control.palette.highlightedText) : root.control.palette.button
    readonly property color stateFill: root.control.down ? Qt.darker(root.fill, root.prominent ? 1.2 : 1.15) : root.control.hovered ? Qt.lighter(root.fill, root.prominent ? 1.08 : 1.05) : root.fill

    implicitWidth: 80
    implicitHeight: 24
    radius: 2
    color: root.prominent ? Theme.readable(root.stateFill, root.control.palette.highlightedText) : root.stateFill
    border.color: root.prominent ? Theme.accentEdge(root.control.palette.highlight, root.fill, root.control.palette.windowText, root.control.palette.window) : Theme.boundary(root.control.palette.windowText, root.control.palette.window)

    // The keyboard focus on a filled button: an inner frame in the text
    // colour as well.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 1
        color: "transparent"
        border.color: Theme.alpha(root.control.palette.highlightedText, 0.7)
        visible: root.prominent && root.control.visualFocus
    }
}
