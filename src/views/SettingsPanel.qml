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

                        FocusFrame {
                            shown: segment.visualFocus
                        }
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
