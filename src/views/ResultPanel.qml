pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.impl
import Lunotar
import Lunotar.ViewModel

// The right pane: the current result, its rating, the two actions and the
// latest results of this run.
Rectangle {
    id: root

    required property GeneratorViewModel model

    readonly property color strengthColor: Theme.strengthColor(root.model.strength.value, palette.window)
    // What the result text shows after fitting: the whole result at the
    // largest size that fits, or a cut one at the smallest size.
    property string shownText
    property int shownPixelSize: Theme.resultPixelSize

    function entropyText(bits: real): string {
        // Plain digits: locale formatting would group them or add a decimal comma.
        return "· ca. " + String(Math.trunc(bits)) + " Bit";
    }

    function resultBaseSize(text: string): int {
        return Graphemes.count(text) > Theme.longResultCharacters ? Theme.longResultPixelSize : Theme.resultPixelSize;
    }

    function fitsAt(pixelSize: int): bool {
        probe.font.pixelSize = pixelSize;
        return probe.lineCount <= Theme.resultMaximumLines;
    }

    // The longest start of the text that, with an ellipsis, fits at the given size.
    function cutToFit(text: string, pixelSize: int): string {
        probe.font.pixelSize = pixelSize;
        let fitting = 0;
        let tooLong = Graphemes.count(text);
        while (tooLong - fitting > 1) {
            const middle = Math.floor((fitting + tooLong) / 2);
            probe.text = Graphemes.first(text, middle) + "…";
            if (probe.lineCount <= Theme.resultMaximumLines)
                fitting = middle;
            else
                tooLong = middle;
        }
        return Graphemes.first(text, fitting) + "…";
    }

    // Text.Fit cannot shrink a text with a line limit, and a TextEdit cannot
    // shrink at all, so the size is searched with a hidden Text that lays out
    // exactly like the shown one.
    function fitResult() {
        const text = root.model.generated;
        const largest = root.resultBaseSize(text);
        if (resultText.width <= 0) {
            root.shownText = text;
            root.shownPixelSize = largest;
            return;
        }
        probe.text = text;
        if (root.fitsAt(largest)) {
            root.shownText = text;
            root.shownPixelSize = largest;
            return;
        }
        const smallest = Math.ceil(largest * Theme.resultMinimumScale);
        if (!root.fitsAt(smallest)) {
            root.shownText = root.cutToFit(text, smallest);
            root.shownPixelSize = smallest;
            return;
        }
        let fitting = smallest;
        let tooLarge = largest;
        while (tooLarge - fitting > 1) {
            const middle = Math.floor((fitting + tooLarge) / 2);
            if (root.fitsAt(middle))
                fitting = middle;
            else
                tooLarge = middle;
        }
        root.shownText = text;
        root.shownPixelSize = fitting;
    }

    // A light tint over the window colour, the nearest thing to a translucent
    // material that Qt Quick 6.4 offers without effects.
    color: Qt.rgba(palette.base.r, palette.base.g, palette.base.b, 0.45)

    Component.onCompleted: root.fitResult()

    Connections {
        function onGeneratedChanged() {
            root.fitResult();
        }

        target: root.model
    }

    // Window-wide, so they work wherever the focus is; off while the alert
    // for an error blocks the window.
    Shortcut {
        sequence: "Ctrl+R"
        context: Qt.WindowShortcut
        enabled: !root.model.hasError
        onActivated: root.model.generate()
    }

    Shortcut {
        sequence: "Ctrl+Shift+C"
        context: Qt.WindowShortcut
        enabled: !root.model.hasError
        onActivated: root.model.copyToClipboard()
    }

    FontMetrics {
        id: calloutMetrics

        font: Theme.callout
    }

    Shortcut {
        sequence: "Ctrl+C"
        context: Qt.WindowShortcut
        enabled: resultText.selectedText.length > 0
        onActivated: root.model.copySelection(resultText.selectedText)
    }

    Text {
        id: probe

        visible: false
        width: resultText.width
        wrapMode: resultText.wrapMode
        textFormat: Text.PlainText
        font.family: resultText.font.family
        font.weight: resultText.font.weight
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.resultInset
        spacing: Theme.resultSpacing

        Item {
            Layout.fillHeight: true
        }

        IconImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.sparklesSize
            Layout.preferredHeight: Theme.sparklesSize
            sourceSize.width: Theme.sparklesSize
            sourceSize.height: Theme.sparklesSize
            source: Theme.symbol("sparkles")
            color: palette.highlight
            Accessible.ignored: true
        }

        TextEdit {
            id: resultText

            objectName: "resultText"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.resultTextInset
            Layout.rightMargin: Theme.resultTextInset
            text: root.shownText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            // A focused TextEdit in Qt 6.4 takes every shortcut of the window
            // for itself, read-only or not; so it never takes the focus, and
            // copying a selection has its own shortcut below.
            activeFocusOnPress: false
            persistentSelection: true
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            font.family: Theme.monospaceFamily
            font.weight: Font.DemiBold
            font.pixelSize: root.shownPixelSize
            color: palette.windowText
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.model.generated
            onWidthChanged: root.fitResult()
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.strengthSpacing

            SymbolLabel {
                objectName: "strengthLabel"
                symbol: root.model.strength.systemImage
                text: root.model.strength.title
                font: Theme.textFont("callout", Font.Medium)
                color: root.strengthColor
            }

            Label {
                objectName: "entropyLabel"
                text: root.entropyText(root.model.entropy)
                font: Theme.textFont("callout", Font.Medium)
                color: Theme.secondary(palette.windowText)
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.buttonSpacing

            Button {
                objectName: "generateButton"
                text: "Neu erzeugen"
                Accessible.name: text
                font: Theme.body
                icon.source: Theme.symbol("arrow.clockwise")
                icon.color: palette.buttonText
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                onClicked: root.model.generate()
            }

            Button {
                id: copyButton

                objectName: "copyButton"
                text: root.model.copied ? "Kopiert" : "Kopieren"
                Accessible.name: text
                font: Theme.body
                icon.source: Theme.symbol(root.model.copied ? "checkmark" : "doc.on.doc")
                icon.color: root.palette.highlightedText
                palette.buttonText: root.palette.highlightedText
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                onClicked: root.model.copyToClipboard()

                // The prominent action: filled with the accent colour. Fusion's
                // own panel lightens the colour into a gradient, too pale for
                // white text.
                background: Rectangle {
                    implicitWidth: 80
                    implicitHeight: 24
                    radius: 2
                    color: copyButton.down ? Qt.darker(root.palette.highlight, 1.2) : copyButton.hovered ? Qt.lighter(root.palette.highlight, 1.08) : root.palette.highlight
                    border.color: Qt.darker(root.palette.highlight, 1.3)

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: 1
                        color: "transparent"
                        border.color: Qt.rgba(root.palette.highlightedText.r, root.palette.highlightedText.g, root.palette.highlightedText.b, 0.7)
                        visible: copyButton.visualFocus
                    }
                }
            }
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            text: "Die Zwischenablage wird nach 30 Sekunden geleert, sofern du nichts anderes kopierst."
            font: Theme.caption
            color: Theme.tertiary(palette.windowText)
            wrapMode: Text.WordWrap
        }

        Rectangle {
            objectName: "historyBox"
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.historyMaximumWidth
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: historyColumn.implicitHeight + 2 * Theme.historyInset
            visible: root.model.history.length > 0
            radius: Theme.historyRadius
            color: Qt.rgba(palette.base.r, palette.base.g, palette.base.b, 0.6)
            border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.08)

            ColumnLayout {
                id: historyColumn

                anchors.fill: parent
                anchors.margins: Theme.historyInset
                spacing: Theme.historySpacing

                Label {
                    text: "Diese Sitzung"
                    font: Theme.headline
                    Accessible.role: Accessible.Heading
                }

                Repeater {
                    // Rows are keyed by their position, so equal texts may
                    // stand in two rows.
                    model: Math.min(root.model.history.length, Theme.historyRows)

                    delegate: AbstractButton {
                        id: row

                        required property int index
                        readonly property string entry: root.model.history[index] ?? ""
                        readonly property color foreground: Theme.secondary(palette.windowText)

                        objectName: "historyRow" + index
                        Layout.fillWidth: true
                        focusPolicy: Qt.StrongFocus
                        padding: 2
                        text: entry
                        Accessible.name: entry
                        onClicked: root.model.useFromHistory(row.entry)

                        contentItem: RowLayout {
                            opacity: row.down ? 0.55 : 1

                            Label {
                                Layout.fillWidth: true
                                text: row.entry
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
                        background: Rectangle {
                            color: "transparent"
                            radius: 4
                            border.width: 1
                            border.color: palette.highlight
                            visible: row.visualFocus
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
