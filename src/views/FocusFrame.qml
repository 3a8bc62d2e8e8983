pragma ComponentBehavior: Bound

import QtQuick

// A ring in the accent colour around its parent control while that has the
// keyboard focus from the keyboard (Tab, a shortcut), so that a keyboard user
// sees at once where Space will act. Fusion's own focus hint, a slightly
// tinted outline, hardly shows on a check box or on a dark palette.
Rectangle {
    id: root

    // The control's visualFocus.
    required property bool shown

    objectName: "focusFrame"
    anchors.fill: parent
    anchors.margins: -(Theme.focusFrameGap + Theme.focusFrameWidth)
    radius: Theme.focusFrameRadius
    color: "transparent"
    border.width: Theme.focusFrameWidth
    border.color: palette.highlight
    visible: root.shown
}
