pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Lunotar
import Lunotar.ViewModel

// The left pane: every control writes one field of model.settings, and every
// real change of the settings produces a new result.
Rectangle {
    id: root

    required property GeneratorViewModel model
    // True while the separator field is being set to what the model kept.
    property bool showingKeptSeparator: false

    // The model keeps of a separator only what its rule allows (visible
    // characters, at most three); the field then shows what was kept. One
    // edit regenerates once, and no result is ever made with a text the
    // field does not show.
    function acceptSeparator(field: TextField) {
        if (root.showingKeptSeparator)
            return;
        root.model.settings.separator = field.text;
        const kept = root.model.settings.separator;
        if (field.text === kept)
            return;
        // Editing instead of assigning keeps the field's binding to the
        // settings alive; these edits are the panel's own, not the user's.
        root.showingKeptSeparator = true;
        field.remove(0, field.length);
        field.insert(0, kept);
        root.showingKeptSeparator = false;
    }

    color: palette.window

    Connections {
        // The model deliberately does not generate by itself: the panel decides
        // that a change of the settings is worth a new result.
        function onSettingsChanged() {
            root.model.generate();
        }

        target: root.model
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.settingsInset
        spacing: Theme.settingsSpacing

        SymbolLabel {
            symbol: "key.horizontal.fill"
            text: "Lunotar"
            font: Theme.textFont("title2", Font.Bold)
            Accessible.role: Accessible.Heading
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Accessible.role: Accessible.Grouping
            Accessible.name: "Art"

            Label {
                text: "Art"
                font: Theme.body
            }

            RowLayout {
                id: modeSwitch

                readonly property list<int> modes: [Lunotar.GeneratorMode.Password, Lunotar.GeneratorMode.Passphrase]

                // The arrow keys move within the group and choose, as in any
                // radio group; the group is one stop of the Tab order.
                function step(from: int, by: int) {
                    const modes = modeSwitch.modes;
                    let position = 0;
                    while (position < modes.length && modes[position] !== from)
                        ++position;
                    const nextPosition = (position + by + modes.length) % modes.length;
                    const next = modes[nextPosition];
                    // The focus moves first: the segment it leaves drops out
                    // of the Tab order as soon as it is no longer chosen.
                    const segment = modeSegments.itemAt(nextPosition) as ModeSegment;
                    segment?.forceActiveFocus(Qt.TabFocusReason);
                    root.model.settings.mode = next;
                }

                Layout.fillWidth: true
                spacing: 0

                Repeater {
                    id: modeSegments

                    model: modeSwitch.modes

                    delegate: ModeSegment {
                        id: segment

                        required property int modelData
                        required property int index

                        objectName: "modeSegment" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: root.model.modeTitle(modelData)
                        position: index
                        count: modeSwitch.modes.length
                        checked: root.model.settings.mode === modelData
                        onClicked: root.model.settings.mode = segment.modelData
                        Keys.onLeftPressed: modeSwitch.step(segment.modelData, -1)
                        Keys.onUpPressed: modeSwitch.step(segment.modelData, -1)
                        Keys.onRightPressed: modeSwitch.step(segment.modelData, 1)
                        Keys.onDownPressed: modeSwitch.step(segment.modelData, 1)
                    }
                }
            }
        }

        ColumnLayout {
            id: passwordSettings

            Layout.fillWidth: true
            spacing: Theme.settingsSpacing
            visible: root.model.settings.mode === Lunotar.GeneratorMode.Password

            SettingSlider {
                Layout.fillWidth: true
                name: "length"
                title: "Länge"
                from: 8
                to: 64
                value: root.model.settings.length
                onEdited: chosen => root.model.settings.length = chosen
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.groupSpacing

                SettingCheckBox {
                    id: lowercaseBox

                    objectName: "lowercaseCheckBox"
                    text: "Kleinbuchstaben"
                    checked: root.model.settings.lowercase
                    // A write through the settings value: the model notifies only
                    // when the field really changes.
                    onToggled: root.model.settings.lowercase = lowercaseBox.checked
                }

                SettingCheckBox {
                    id: uppercaseBox

                    objectName: "uppercaseCheckBox"
                    text: "Großbuchstaben"
                    checked: root.model.settings.uppercase
                    onToggled: root.model.settings.uppercase = uppercaseBox.checked
                }

                SettingCheckBox {
                    id: numbersBox

                    objectName: "numbersCheckBox"
                    text: "Zahlen"
                    checked: root.model.settings.numbers
                    onToggled: root.model.settings.numbers = numbersBox.checked
                }

                SettingCheckBox {
                    id: symbolsBox

                    objectName: "symbolsCheckBox"
                    text: "Sonderzeichen"
                    checked: root.model.settings.symbols
                    onToggled: root.model.settings.symbols = symbolsBox.checked
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: palette.mid
            }

            SettingCheckBox {
                id: avoidAmbiguousBox

                objectName: "avoidAmbiguousCheckBox"
                text: "Ähnliche Zeichen vermeiden"
                checked: root.model.settings.avoidAmbiguous
                onToggled: root.model.settings.avoidAmbiguous = avoidAmbiguousBox.checked
            }

            SettingCheckBox {
                id: requireEveryGroupBox

                objectName: "requireEveryGroupCheckBox"
                text: "Jede Gruppe muss vorkommen"
                checked: root.model.settings.requireEveryGroup
                onToggled: root.model.settings.requireEveryGroup = requireEveryGroupBox.checked
            }
        }

        // Made the first time the passphrase mode shows, then kept: a start
        // in password mode lays out and loads no fonts for settings it does
        // not show. (A Loader cannot make this component on Qt 6.4: it
        // creates it in a context of its own, which a bound component
        // refuses.)
        Item {
            id: phraseSettings

            property Item content: null

            function makeContent() {
                if (phraseSettings.visible && !phraseSettings.content)
                    phraseSettings.content = phraseSettingsComponent.createObject(phraseSettings);
            }

            Layout.fillWidth: true
            implicitWidth: phraseSettings.content ? phraseSettings.content.implicitWidth : 0
            implicitHeight: phraseSettings.content ? phraseSettings.content.implicitHeight : 0
            visible: !passwordSettings.visible
            onVisibleChanged: phraseSettings.makeContent()
            Component.onCompleted: phraseSettings.makeContent()

            Component {
                id: phraseSettingsComponent

                ColumnLayout {
                    width: phraseSettings.width
                    spacing: Theme.settingsSpacing

                    SettingSlider {
                        Layout.fillWidth: true
                        name: "wordCount"
                        title: "Wörter"
                        from: 3
                        to: 8
                        value: root.model.settings.wordCount
                        onEdited: chosen => root.model.settings.wordCount = chosen
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.captionSpacing

                        Label {
                            text: "Trennzeichen"
                            font: Theme.callout
                        }

                        TextField {
                            id: separatorField

                            objectName: "separatorField"
                            Layout.fillWidth: true
                            text: root.model.settings.separator
                            placeholderText: "Trennzeichen"
                            font: Theme.body
                            // A selection as readable as the other texts on the accent colour.
                            selectionColor: Theme.readable(separatorField.palette.highlight, separatorField.palette.highlightedText)
                            Accessible.name: "Trennzeichen"
                            // Its value, where the screen reader cannot read it from
                            // the field itself (see ScreenReader).
                            Accessible.description: ScreenReader.readsTextContent ? "" : separatorField.text.length > 0 ? separatorField.text : "leer"
                            onTextEdited: root.acceptSeparator(separatorField)

                            // An outline that stands out from the pane in light and
                            // dark; the accent colour while the field has the focus.
                            background: Rectangle {
                                implicitWidth: 120
                                implicitHeight: 24
                                radius: 2
                                color: separatorField.palette.base
                                border.width: separatorField.activeFocus ? 2 : 1
                                border.color: separatorField.activeFocus ? separatorField.palette.highlight : Theme.boundary(separatorField.palette.windowText, separatorField.palette.window)
                            }
                        }
                    }

                    SettingCheckBox {
                        id: capitalizeWordsBox

                        objectName: "capitalizeWordsCheckBox"
                        text: "Wörter groß beginnen"
                        checked: root.model.settings.capitalizeWords
                        onToggled: root.model.settings.capitalizeWords = capitalizeWordsBox.checked
                    }

                    SettingCheckBox {
                        id: appendNumberBox

                        objectName: "appendNumberCheckBox"
                        text: "Zahl anhängen"
                        checked: root.model.settings.appendNumber
                        onToggled: root.model.settings.appendNumber = appendNumberBox.checked
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        SymbolLabel {
            Layout.fillWidth: true
            symbol: "lock.shield"
            text: "Alles bleibt auf diesem Gerät. Es wird nichts gespeichert oder übertragen."
            font: Theme.caption
            color: Theme.secondary(palette.windowText, palette.window)
            wraps: true
        }
    }
}
