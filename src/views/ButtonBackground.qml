pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The background of a standard push button: the button colour with an
// outline that stands out at least 3:1 from the window in light and dark
// (Fusion's outline is a shade of the window colour and nearly vanishes on a
// dark one).
Rectangle {
    id: root

    required property Button control

    implicitWidth: 80
    implicitHeight: 24
    radius: 2
    color: root.control.down ? Qt.darker(root.control.palette.button, 1.15) : root.control.hovered ? Qt.lighter(root.control.palette.button, 1.05) : root.control.palette.button
    border.color: Theme.boundary(root.control.palette.windowText, root.control.palette.window)
}
