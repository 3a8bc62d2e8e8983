pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.impl
import Lunotar
import Lunotar.ViewModel

// The right pane: the current result, its rating, the two actions and the
// latest results of this run (HistoryList).
Rectangle {
    id: root

    required property GeneratorViewModel model

    // What the panel's tint over the window looks like: the background of
    // its texts.
    readonly property color shownColor: Theme.over(root.color, palette.window)
    // The rating's colour, made readable as text on the panel.
    readonly property color strengthColor: Theme.readable(Theme.strengthColor(root.model.strength.value, palette.window), root.shownColor)
    // Whether the result on show was taken back from the history rather
    // than generated; only the announcement tells the two apart.
    property bool resultFromHistory: false

    function resultBaseSize(text: string): int {
        return Graphemes.count(text) > Theme.longResultCharacters ? Theme.longResultPixelSize : Theme.resultPixelSize;
    }

    // What a screen reader says about the result: its rating and estimate.
    function ratingText(): string {
        return root.model.strength.title + ", " + root.model.entropyText;
    }

    function resultAnnouncement(): string {
        const passphrase = root.model.settings.mode === Lunotar.GeneratorMode.Passphrase;
        const what = root.resultFromHistory ? (passphrase ? "Passphrase aus dem Verlauf" : "Passwort aus dem Verlauf") : (passphrase ? "Neue Passphrase" : "Neues Passwort");
        return what + ", " + root.ratingText();
    }

    function copy() {
        root.model.copyToClipboard();
        if (root.model.copied)
            clipboardAnnouncer.say("Kopiert. Die Zwischenablage wird in " + root.model.clearingSeconds + " Sekunden geleert." + (root.model.keeperNotice ? " " + root.model.keeperNotice : ""), false);
    }

    function takeFromHistory(entry: string) {
        root.resultFromHistory = true;
        root.model.useFromHistory(entry);
    }

    // A light tint over the window colour, the nearest thing to a translucent
    // material that Qt Quick 6.4 offers without effects.
    color: Theme.alpha(palette.base, 0.45)

    // The panel's two commands, each in one place: the window-wide
    // shortcut, the button and the result text's key handling all trigger
    // these, so they all keep the same rule. Off while the alert for an
    // error blocks the window.
    Action {
        id: generateAction

        text: "Neu erzeugen"
        icon.source: Theme.symbol("arrow.clockwise")
        shortcut: "Ctrl+R"
        enabled: !root.model.hasError
        onTriggered: root.model.generate()
    }

    Action {
        id: copyAction

        text: root.model.copied ? "Kopiert" : "Kopieren"
        icon.source: Theme.symbol(root.model.copied ? "checkmark" : "doc.on.doc")
        shortcut: "Ctrl+Shift+C"
        enabled: !root.model.hasError
        onTriggered: root.copy()
    }

    Announcer {
        id: announcer

        objectName: "announcer"
    }

    // The clipboard's messages come from an object of their own: Orca 48
    // drops an announcement that follows another of the same object within
    // a moment, and a copy right after a new result is what users do.
    Announcer {
        id: clipboardAnnouncer

        objectName: "clipboardAnnouncer"
    }

    // A new result is announced once things have come to rest: a slider
    // dragged across ten values announces only where it stopped (the slider
    // itself speaks its value).
    Timer {
        id: resultAnnouncement

        interval: 600
        // Not under the alert, which says what matters then.
        onTriggered: {
            if (!root.model.hasError)
                announcer.say(root.resultAnnouncement(), false);
            root.resultFromHistory = false;
        }
    }

    Connections {
        function onGeneratedChanged() {
            resultAnnouncement.restart();
        }

        function onClipboardCleared() {
            clipboardAnnouncer.say("Zwischenablage geleert", false);
        }

        target: root.model
    }

    // The copy button's two texts, for its width.
    QtObject {
        id: copyTexts

        readonly property real widest: Math.max(copyText.advanceWidth, copiedText.advanceWidth)
    }

    TextMetrics {
        id: copyText

        font: Theme.body
        text: "Kopieren"
    }

    TextMetrics {
        id: copiedText

        font: Theme.body
        text: "Kopiert"
    }

    Shortcut {
        sequence: "Ctrl+C"
        context: Qt.WindowShortcut
        enabled: resultText.selectedPlainText.length > 0
        onActivated: root.model.copySelection(resultText.selectedPlainText)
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

        FittedText {
            id: resultText

            objectName: "resultText"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.resultTextInset
            Layout.rightMargin: Theme.resultTextInset
            fullText: root.model.generated
            largestPixelSize: root.resultBaseSize(root.model.generated)
            baseFont: Qt.font({
                    "family": Theme.monospaceFamily,
                    "weight": Font.DemiBold
                })
            minimumScale: Theme.resultMinimumScale
            maximumLines: Theme.resultMaximumLines
            // In the Tab order after the settings, before "Neu erzeugen":
            // a screen reader reads the result there and the arrow keys
            // spell it. A click does not focus it, so that the mouse
            // selection works as before.
            activeFocusOnPress: false
            activeFocusOnTab: true
            selectByKeyboard: true
            cursorVisible: activeFocus
            persistentSelection: true
            // Between any two characters: a break after "!" or "-" alone
            // reads like a space that is not there. Passphrases break
            // between their words.
            wrapMode: root.model.settings.mode === Lunotar.GeneratorMode.Passphrase ? TextEdit.WrapAtWordBoundaryOrAnywhere : TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            color: palette.windowText
            selectionColor: Theme.readable(palette.highlight, palette.highlightedText)
            selectedTextColor: palette.highlightedText
            Accessible.role: Accessible.EditableText
            Accessible.name: root.model.modeTitle(root.model.settings.mode)
            // Where the screen reader cannot read the text itself (see
            // ScreenReader), or the text is cut to fit, the whole result is in
            // the description too.
            Accessible.description: ScreenReader.readsTextContent && resultText.shownText === root.model.generated ? root.ratingText() : root.model.generated + ", " + root.ratingText()
            Accessible.readOnly: true
            // A focused TextEdit may take the window's shortcuts for itself
            // (it does under Qt Quick Test), read-only or not: the keys then
            // arrive here and do what the window's shortcuts do. Copying a
            // selection goes through the model, as with the mouse.
            Keys.onPressed: event => {
                if (event.matches(StandardKey.Copy)) {
                    root.model.copySelection(resultText.selectedPlainText);
                } else if (event.key === Qt.Key_R && event.modifiers === Qt.ControlModifier) {
                    generateAction.trigger();
                } else if (event.key === Qt.Key_C && event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier)) {
                    copyAction.trigger();
                } else {
                    return;
                }
                event.accepted = true;
            }

            FocusFrame {
                shown: resultText.activeFocus
            }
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
                text: "· " + root.model.entropyText
                font: Theme.textFont("callout", Font.Medium)
                color: Theme.secondary(palette.windowText, root.shownColor)
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.buttonSpacing

            Button {
                id: generateButton

                objectName: "generateButton"
                // The action's texts and icon, not the action itself: a
                // button given an action is disabled with it, and these
                // buttons never look disabled (under the alert they take no
                // clicks anyway).
                text: generateAction.text
                Accessible.name: text
                font: Theme.body
                icon.source: generateAction.icon.source
                icon.color: palette.buttonText
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                onClicked: generateAction.trigger()

                FocusFrame {
                    shown: generateButton.visualFocus
                }

                background: ButtonBackground {
                    control: generateButton
                }
            }

            Button {
                id: copyButton

                objectName: "copyButton"
                text: copyAction.text
                // As wide with either text, so that the row does not shift
                // when the feedback comes and goes. One pixel more than the
                // text's advance: at a fractional scale (1.1, 1.6) the label
                // puts its icon and text on whole device pixels and loses up
                // to one of its width, and the text was cut to "Kopier…".
                implicitWidth: leftPadding + icon.width + spacing + Math.ceil(copyTexts.widest) + 1 + rightPadding
                Accessible.name: text
                font: Theme.body
                icon.source: copyAction.icon.source
                icon.color: root.palette.highlightedText
                palette.buttonText: root.palette.highlightedText
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                onClicked: copyAction.trigger()

                FocusFrame {
                    shown: copyButton.visualFocus
                }

                background: ButtonBackground {
                    control: copyButton
                    prominent: true
                }
            }
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            text: "Die Zwischenablage wird nach " + root.model.clearingSeconds + " Sekunden geleert, sofern du nichts anderes kopierst."
            font: Theme.caption
            color: Theme.tertiary(palette.windowText, root.shownColor)
            wrapMode: Text.WordWrap
        }

        // A clipboard history that keeps our copies, where nothing keeps them
        // from it: the promise above holds for the clipboard, not for it.
        Label {
            objectName: "keeperNotice"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            visible: text.length > 0
            text: root.model.keeperNotice
            textFormat: Text.PlainText
            font: Theme.caption
            color: palette.windowText
            wrapMode: Text.WordWrap
        }

        HistoryList {
            objectName: "historyBox"
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.historyMaximumWidth
            Layout.alignment: Qt.AlignHCenter
            model: root.model
            backdrop: root.shownColor
            onEntryChosen: entry => root.takeFromHistory(entry)
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
