pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lunotar.ViewModel

// A check box for one on/off field of the model's settings.
CheckBox {
    id: root

    required property GeneratorViewModel model
    // The name of the settings field it shows and writes, e.g. "lowercase".
    required property string field

    objectName: root.field + "CheckBox"
    font: Theme.body
    checked: root.model.settings[root.field]
    Accessible.name: root.text

    // A write through the settings value: the model notifies only when the
    // field really changes.
    onToggled: root.model.settings[root.field] = root.checked

    FocusFrame {
        shown: root.visualFocus
    }
}
