pragma Singleton

import QtQml

// What a screen reader does by itself with this Qt's accessibility.
QtObject {
    // Whether it reads the content of a Qt Quick text item. Orca 43 on Qt 6.4
    // does not (Qt reports the text's attributes with empty ranges, and Orca
    // then finds no text to speak): texts that matter carry their content in
    // their description as well.
    readonly property bool readsTextContent: false
}
