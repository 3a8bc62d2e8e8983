pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Lunotar.ViewModel

// A whole-number field of the model's settings: its title and value above a
// slider over the offered range.
ColumnLayout {
    id: root

    required property GeneratorViewModel model
    // The name of the settings field it shows and writes, e.g. "length".
    required property string field
    required property string title
    required property int from
    required property int to
    readonly property int value: root.model.settings[root.field]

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
            objectName: root.field + "Value"
            text: String(root.value)
            font: Theme.body
            color: Theme.secondary(palette.windowText)
        }
    }

    Slider {
        id: slider

        objectName: root.field + "Slider"
        Layout.fillWidth: true
        from: root.from
        to: root.to
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: root.value
        Accessible.name: root.title
        // The slider's value is a real; the field takes its whole part.
        onMoved: root.model.settings[root.field] = Math.trunc(slider.value)

        FocusFrame {
            shown: slider.visualFocus
        }
    }
}
