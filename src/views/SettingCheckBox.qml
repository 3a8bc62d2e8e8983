pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// A check box for one on/off field of the model's settings. The panel binds
// `checked` to the field and writes it back in onToggled, both by the field's
// name, so that a misspelt field is a finding of the QML tools, not a silent
// undefined.
CheckBox {
    id: root

    font: Theme.body
    Accessible.name: root.text

    FocusFrame {
        shown: root.visualFocus
    }
}
