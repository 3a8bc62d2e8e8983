pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.impl
import Lunotar.ViewModel

// The history box of the result panel: the latest results of this run,
// newest first, each a row that takes its result back. Hidden while there
// is none.
Rectangle {
    id: root

    required property GeneratorViewModel model
    // The opaque colour the box stands on, for the colours of its texts.
    required property color backdrop
    readonly property color shownColor: Theme.over(root.color, root.backdrop)
    readonly property int shownRows: Math.min(root.model.history.length, Theme.historyRows)

    // A row was clicked: its entry is to be shown again.
    signal entryChosen(string entry)

    implicitHeight: historyColumn.implicitHeight + 2 * Theme.historyInset
    visible: root.model.history.length > 0
    radius: Theme.historyRadius
    color: Theme.alpha(palette.base, 0.6)
    border.color: Theme.alpha(palette.windowText, 0.08)

    FontMetrics {
        id: calloutMetrics

        font: Theme.callout
    }

    ColumnLayout {
        id: historyColumn

        anchors.fill: parent
        anchors.margins: Theme.historyInset
        spacing: Theme.historySpacing

        // A plain Text: a Label stays a label whatever role it is given.
        Text {
            text: "Diese Sitzung"
            font: Theme.headline
            color: palette.windowText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Repeater {
            // Rows are keyed by their position, so equal texts may
            // stand in two rows.
            model: root.shownRows

            delegate: AbstractButton {
                id: row

                required property int index
                readonly property string entry: root.model.history[index] ?? ""
                readonly property color foreground: Theme.secondary(palette.windowText, root.shownColor)

                objectName: "historyRow" + index
                Layout.fillWidth: true
                focusPolicy: Qt.StrongFocus
                padding: 2
                text: entry
                Accessible.name: "Verlauf, " + (row.index + 1) + " von " + root.shownRows + ": " + row.entry
                onClicked: root.entryChosen(row.entry)

                contentItem: RowLayout {
                    opacity: row.down ? 0.55 : 1

                    Label {
                        Layout.fillWidth: true
                        text: Theme.leftToRight(row.entry)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Theme.monospaceFont("callout", Font.Normal)
                        color: row.foreground
                    }

                    IconImage {
                        readonly property int size: Math.round(calloutMetrics.height)

                        Layout.preferredWidth: size
                        Layout.preferredHeight: size
                        sourceSize.width: size
                        sourceSize.height: size
                        source: Theme.symbol("arrow.up.left")
                        color: row.foreground
                    }
                }

                // Plain: no bezel; only keyboard focus shows a frame.
                background: FocusFrame {
                    shown: row.visualFocus
                }
            }
        }
    }
}
