pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls

// A whole-number field of the model's settings: its title and value above a
// slider over the offered range. The panel binds `value` to the field and
// writes `edited(value)` back to it, by the field's name.
ColumnLayout {
    id: root

    required property string title
    required property int from
    required property int to
    required property int value
    // Home, End and the page keys move by this much: a tenth of the range.
    readonly property int pageStep: Math.max(1, Math.round((root.to - root.from) / 10))
    // The name of the slider and of the value row, for the tests.
    property string name

    // The user moved the slider to a new whole number.
    signal edited(int chosen)

    function moveTo(target: int) {
        const clamped = Math.min(root.to, Math.max(root.from, target));
        if (clamped !== root.value)
            root.edited(clamped);
    }

    spacing: Theme.valueBlockSpacing

    RowLayout {
        Layout.fillWidth: true

        Label {
            text: root.title
            font: Theme.body
        }

        Item {
            Layout.fillWidth: true
        }

        Label {
            objectName: root.name + "Value"
            text: String(root.value)
            font: Theme.body
            color: Theme.secondary(palette.windowText, palette.window)
        }
    }

    Slider {
        id: slider

        // What Qt's accessibility bridge reads as the range: without these
        // a screen reader hears 0 to 0.
        readonly property real minimumValue: slider.from
        readonly property real maximumValue: slider.to

        objectName: root.name + "Slider"
        Layout.fillWidth: true
        from: root.from
        to: root.to
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: root.value
        Accessible.name: root.title
        // The slider's value is a real; the field takes its whole part.
        onMoved: root.edited(Math.trunc(slider.value))
        Keys.onPressed: event => {
            switch (event.key) {
            case Qt.Key_Home:
                root.moveTo(root.from);
                break;
            case Qt.Key_End:
                root.moveTo(root.to);
                break;
            case Qt.Key_PageUp:
                root.moveTo(root.value + root.pageStep);
                break;
            case Qt.Key_PageDown:
                root.moveTo(root.value - root.pageStep);
                break;
            default:
                return;
            }
            event.accepted = true;
        }

        // Fusion's groove loses its unfilled part on a dark pane: this one
        // stands out at least 3:1 there, filled with the accent up to the
        // handle.
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            implicitWidth: 200
            implicitHeight: Theme.grooveHeight
            width: slider.availableWidth
            height: implicitHeight
            radius: height / 2
            color: Theme.boundary(slider.palette.windowText, slider.palette.window)

            Rectangle {
                width: slider.handle.x + slider.handle.width / 2 - slider.leftPadding
                height: parent.height
                radius: parent.radius
                color: slider.palette.highlight
            }
        }

        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            implicitWidth: Theme.handleSize
            implicitHeight: Theme.handleSize
            radius: width / 2
            color: slider.pressed ? Qt.darker(slider.palette.button, 1.1) : slider.palette.button
            border.color: Theme.boundary(slider.palette.windowText, slider.palette.window)
        }

        FocusFrame {
            shown: slider.visualFocus
        }
    }
}
