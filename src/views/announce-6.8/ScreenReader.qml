pragma Singleton

import QtQml

// What a screen reader does by itself with this Qt's accessibility.
QtObject {
    // Whether it reads the content of a Qt Quick text item: on Qt 6.8 Orca
    // does, so a description need not repeat it.
    readonly property bool readsTextContent: true
}
