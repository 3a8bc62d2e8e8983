pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A check box for one on/off field of the model's settings. The panel binds
// `checked` to the field and writes it back in onToggled, both by the field's
// name, so that a misspelt field is a finding of the QML tools, not a silent
// undefined.
//
// Its own box: Fusion's is a dark square with a border of nearly the same
// colour on a dark pane. This one has an outline that stands out at least
// 3:1 from the pane in light and dark, and is filled with the accent colour
// when checked. No padding at the left, so the box lines up with the pane's
// other texts.
CheckBox {
    id: root

    // The box's outline colour, the accent colour when checked.
    readonly property color outline: root.checked ? root.palette.highlight : Theme.boundary(root.palette.windowText, root.palette.window)

    font: Theme.body
    leftPadding: 0
    Accessible.name: root.text

    // The box is a picture of a rounded square in its outline colour, with
    // a smaller one inside for the face of an unchecked box. A Rectangle's
    // rounded corners come apart at a fractional scale (QT_SCALE_FACTOR 1.1)
    // under the software renderer, which leaves light notches there; the
    // picture is drawn whole at the screen's pixels.
    indicator: Item {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: Theme.indicatorSize
        implicitHeight: Theme.indicatorSize

        IconImage {
            anchors.fill: parent
            sourceSize.width: Theme.indicatorSize
            sourceSize.height: Theme.indicatorSize
            source: Theme.symbol("square.fill")
            color: root.outline
        }

        IconImage {
            anchors.fill: parent
            anchors.margins: 1
            sourceSize.width: width
            sourceSize.height: height
            source: Theme.symbol("square.fill")
            color: root.palette.base
            visible: !root.checked
        }

        IconImage {
            anchors.centerIn: parent
            width: parent.width - 4
            height: parent.height - 4
            sourceSize.width: width
            sourceSize.height: height
            source: Theme.symbol("checkmark")
            color: root.palette.highlightedText
            visible: root.checked
        }
    }

    FocusFrame {
        shown: root.visualFocus
    }
}
