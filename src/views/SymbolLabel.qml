pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.impl

// A symbol followed by a text, both in one colour. The symbol is a black
// monochrome SVG tinted the way Controls tint button icons.
RowLayout {
    id: root

    required property string symbol
    required property string text
    property color color: palette.windowText
    property font font: Theme.body
    // Wrapping texts grow downwards; the symbol stays beside the first line.
    property bool wraps: false
    // Symbols are drawn a little larger than the text's line so that they
    // read as the same weight.
    property real symbolScale: 1.15

    spacing: Math.round(metrics.height * 0.4)

    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    FontMetrics {
        id: metrics

        font: root.font
    }

    IconImage {
        readonly property int size: Math.round(metrics.height * root.symbolScale)

        Layout.alignment: root.wraps ? Qt.AlignTop : Qt.AlignVCenter
        Layout.topMargin: root.wraps ? Math.round((metrics.height - size) / 2) : 0
        Layout.preferredWidth: size
        Layout.preferredHeight: size
        sourceSize.width: size
        sourceSize.height: size
        source: Theme.symbol(root.symbol)
        color: root.color
        Accessible.ignored: true
    }

    Label {
        Layout.fillWidth: root.wraps
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        wrapMode: root.wraps ? Text.WordWrap : Text.NoWrap
        Accessible.ignored: true
    }
}
