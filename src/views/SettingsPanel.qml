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

    // Keeps a separator edit to its first three characters. The cut happens in
    // the field before the settings are written, so that one edit regenerates
    // once and no result is ever made with an over-long separator.
    function acceptSeparator(field: TextField) {
        const limit = 3;
        let text = field.text;
        if (Graphemes.count(text) > limit) {
            text = Graphemes.first(text, limit);
            // remove() keeps the field's binding to the settings alive.
            field.remove(text.length, field.length);
        }
        root.model.settings.separator = text;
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

            ButtonGroup {
                id: modeGroup
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                Repeater {
                    model: [Lunotar.GeneratorMode.Password, Lunotar.GeneratorMode.Passphrase]

                    delegate: Button {
                        id: segment

                        required property int modelData

                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: root.model.modeTitle(modelData)
                        font: Theme.body
                        checkable: true
                        checked: root.model.settings.mode === modelData
                        // Fusion's pressed look alone hardly shows on a dark palette.
                        highlighted: checked
                        ButtonGroup.group: modeGroup
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        onClicked: root.model.settings.mode = segment.modelData
                    }
                }
            }
        }

        ColumnLayout {
            id: passwordSettings

            Layout.fillWidth: true
            spacing: Theme.settingsSpacing
            visible: root.model.settings.mode === Lunotar.GeneratorMode.Password

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.valueBlockSpacing

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: "Länge"
                        font: Theme.body
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Label {
                        objectName: "lengthValue"
                        text: String(root.model.settings.length)
                        font: Theme.body
                        color: Theme.secondary(palette.windowText)
                    }
                }

                Slider {
                    objectName: "lengthSlider"
                    Layout.fillWidth: true
                    from: 8
                    to: 64
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: root.model.settings.length
                    Accessible.name: "Länge"
                    onMoved: root.model.settings.length = Math.trunc(value)
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.groupSpacing

                CheckBox {
                    text: "Kleinbuchstaben"
                    Accessible.name: text
                    font: Theme.body
                    checked: root.model.settings.lowercase
                    onToggled: root.model.settings.lowercase = checked
                }

                CheckBox {
                    text: "Großbuchstaben"
                    Accessible.name: text
                    font: Theme.body
                    checked: root.model.settings.uppercase
                    onToggled: root.model.settings.uppercase = checked
                }

                CheckBox {
                    text: "Zahlen"
                    Accessible.name: text
                    font: Theme.body
                    checked: root.model.settings.numbers
                    onToggled: root.model.settings.numbers = checked
                }

                CheckBox {
                    text: "Sonderzeichen"
                    Accessible.name: text
                    font: Theme.body
                    checked: root.model.settings.symbols
                    onToggled: root.model.settings.symbols = checked
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: palette.mid
            }

            CheckBox {
                text: "Ähnliche Zeichen vermeiden"
                Accessible.name: text
                font: Theme.body
                checked: root.model.settings.avoidAmbiguous
                onToggled: root.model.settings.avoidAmbiguous = checked
            }

            CheckBox {
                text: "Jede Gruppe muss vorkommen"
                Accessible.name: text
                font: Theme.body
                checked: root.model.settings.requireEveryGroup
                onToggled: root.model.settings.requireEveryGroup = checked
            }
        }

        ColumnLayout {
            id: phraseSettings

            Layout.fillWidth: true
            spacing: Theme.settingsSpacing
            visible: !passwordSettings.visible

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.valueBlockSpacing

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: "Wörter"
                        font: Theme.body
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Label {
                        objectName: "wordCountValue"
                        text: String(root.model.settings.wordCount)
                        font: Theme.body
                        color: Theme.secondary(palette.windowText)
                    }
                }

                Slider {
                    objectName: "wordCountSlider"
                    Layout.fillWidth: true
                    from: 3
                    to: 8
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: root.model.settings.wordCount
                    Accessible.name: "Wörter"
                    onMoved: root.model.settings.wordCount = Math.trunc(value)
                }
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
                    Accessible.name: "Trennzeichen"
                    onTextEdited: root.acceptSeparator(separatorField)
                }
            }

            CheckBox {
                text: "Wörter groß beginnen"
                Accessible.name: text
                font: Theme.body
                checked: root.model.settings.capitalizeWords
                onToggled: root.model.settings.capitalizeWords = checked
            }

            CheckBox {
                text: "Zahl anhängen"
                Accessible.name: text
                font: Theme.body
                checked: root.model.settings.appendNumber
                onToggled: root.model.settings.appendNumber = checked
            }
        }

        Item {
            Layout.fillHeight: true
        }

        SymbolLabel {
            Layout.fillWidth: true
            symbol: "lock.shield"
            // A build for the Mac names the Mac.
            text: Qt.platform.os === "osx" ? "Alles bleibt auf diesem Mac. Es wird nichts gespeichert oder übertragen." : "Alles bleibt auf diesem Gerät. Es wird nichts gespeichert oder übertragen."
            font: Theme.caption
            color: Theme.secondary(palette.windowText)
            wraps: true
        }
    }
}
