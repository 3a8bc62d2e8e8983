pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The background of a window's prominent action: filled with the accent
// colour. Fusion's own panel lightens the colour into a gradient, too pale for
// the highlighted text colour on top.
Rectangle {
    id: root

    required property Button control

    implicitWidth: 80
    implicitHeight: 24
    radius: 2
    color: root.control.down ? Qt.darker(root.control.palette.highlight, 1.2) : root.control.hovered ? Qt.lighter(root.control.palette.highlight, 1.08) : root.control.palette.highlight
    border.color: Qt.darker(root.control.palette.highlight, 1.3)

    // The keyboard focus: an inner frame in the text colour.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 1
        color: "transparent"
        border.color: Theme.alpha(root.control.palette.highlightedText, 0.7)
        visible: root.control.visualFocus
    }
}
