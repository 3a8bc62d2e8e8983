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

            SettingSlider {
                Layout.fillWidth: true
                model: root.model
                field: "length"
                title: "Länge"
                from: 8
                to: 64
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.groupSpacing

                SettingCheckBox {
                    model: root.model
                    field: "lowercase"
                    text: "Kleinbuchstaben"
                }

                SettingCheckBox {
                    model: root.model
                    field: "uppercase"
                    text: "Großbuchstaben"
                }

                SettingCheckBox {
                    model: root.model
                    field: "numbers"
                    text: "Zahlen"
                }

                SettingCheckBox {
                    model: root.model
                    field: "symbols"
                    text: "Sonderzeichen"
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: palette.mid
            }

            SettingCheckBox {
                model: root.model
                field: "avoidAmbiguous"
                text: "Ähnliche Zeichen vermeiden"
            }

            SettingCheckBox {
                model: root.model
                field: "requireEveryGroup"
                text: "Jede Gruppe muss vorkommen"
            }
        }

        ColumnLayout {
            id: phraseSettings

            Layout.fillWidth: true
            spacing: Theme.settingsSpacing
            visible: !passwordSettings.visible

            SettingSlider {
                Layout.fillWidth: true
                model: root.model
                field: "wordCount"
                title: "Wörter"
                from: 3
                to: 8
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

            SettingCheckBox {
                model: root.model
                field: "capitalizeWords"
                text: "Wörter groß beginnen"
            }

            SettingCheckBox {
                model: root.model
                field: "appendNumber"
                text: "Zahl anhängen"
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
            color: Theme.secondary(palette.windowText)
            wraps: true
        }
    }
}
