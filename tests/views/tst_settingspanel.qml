pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtTest
import Lunotar
import Lunotar.ViewModel
import LunotarTest

ViewTestCase {
    id: testCase

    property ContentView view
    property GeneratorViewModel model

    function showPassphrase() {
        click(control("Passphrase"));
        compare(model.settings.mode, Lunotar.GeneratorMode.Passphrase);
        generations.clear();
    }

    // The x coordinate at which a press puts the slider on `value`.
    function sliderX(slider: Slider, value: real): real {
        const travel = slider.availableWidth - slider.handle.width;
        return slider.leftPadding + slider.handle.width / 2 + (value - slider.from) / (slider.to - slider.from) * travel;
    }

    function separatorField(): TextField {
        const field = findChild(view, "separatorField");
        verify(field);
        settle(field);
        return field;
    }

    function init() {
        failOnWarning(/.?/);
        TestControl.randomFails = false;
        view = createTemporaryObject(viewComponent, testCase);
        verify(view);
        model = findChild(view, "generatorModel");
        verify(model);
        generations.target = model;
        generations.clear();
        settle(control("Kleinbuchstaben"));
    }

    function test_checkBoxes_data() {
        return [{
                "tag": "Kleinbuchstaben",
                "field": "lowercase",
                "phrase": false
            }, {
                "tag": "Großbuchstaben",
                "field": "uppercase",
                "phrase": false
            }, {
                "tag": "Zahlen",
                "field": "numbers",
                "phrase": false
            }, {
                "tag": "Sonderzeichen",
                "field": "symbols",
                "phrase": false
            }, {
                "tag": "Ähnliche Zeichen vermeiden",
                "field": "avoidAmbiguous",
                "phrase": false
            }, {
                "tag": "Jede Gruppe muss vorkommen",
                "field": "requireEveryGroup",
                "phrase": false
            }, {
                "tag": "Wörter groß beginnen",
                "field": "capitalizeWords",
                "phrase": true
            }, {
                "tag": "Zahl anhängen",
                "field": "appendNumber",
                "phrase": true
            },];
    }

    function test_checkBoxes(data) {
        if (data.phrase)
            showPassphrase();
        const box = control(data.tag) as CheckBox;
        const before = model.settings[data.field];
        compare(box.checked, before);
        click(box);
        compare(model.settings[data.field], !before);
        compare(box.checked, !before);
        compare(generations.count, 1);
        click(box);
        compare(model.settings[data.field], before);
        compare(box.checked, before);
        compare(generations.count, 2);
    }

    function test_sliderEnds_data() {
        return [{
                "tag": "Länge",
                "name": "lengthSlider",
                "value": "lengthValue",
                "field": "length",
                "from": 8,
                "to": 64,
                "phrase": false
            }, {
                "tag": "Wörter",
                "name": "wordCountSlider",
                "value": "wordCountValue",
                "field": "wordCount",
                "from": 3,
                "to": 8,
                "phrase": true
            },];
    }

    function test_sliderEnds(data) {
        if (data.phrase)
            showPassphrase();
        const slider = findChild(view, data.name);
        const label = findChild(view, data.value);
        settle(slider);
        mouseClick(slider, 1, slider.height / 2);
        compare(model.settings[data.field], data.from);
        compare(label.text, String(data.from));
        compare(generations.count, 1);
        mouseClick(slider, slider.width - 1, slider.height / 2);
        compare(model.settings[data.field], data.to);
        compare(label.text, String(data.to));
        compare(generations.count, 2);
    }

    function test_sliderSteps_data() {
        return [{
                "tag": "Länge",
                "name": "lengthSlider",
                "field": "length",
                "phrase": false
            }, {
                "tag": "Wörter",
                "name": "wordCountSlider",
                "field": "wordCount",
                "phrase": true
            },];
    }

    // Each whole number that a slider reaches regenerates once; a movement
    // that stays on the number already set regenerates nothing.
    function test_sliderSteps(data) {
        if (data.phrase)
            showPassphrase();
        const slider = findChild(view, data.name);
        settle(slider);
        const start = model.settings[data.field];
        slider.forceActiveFocus();
        keyClick(Qt.Key_Right);
        compare(model.settings[data.field], start + 1);
        compare(generations.count, 1);
        keyClick(Qt.Key_Left);
        compare(model.settings[data.field], start);
        compare(generations.count, 2);
        const y = slider.height / 2;
        mousePress(slider, sliderX(slider, start - 0.3), y);
        mouseMove(slider, sliderX(slider, start + 0.3), y);
        mouseRelease(slider, sliderX(slider, start + 0.3), y);
        compare(model.settings[data.field], start);
        compare(generations.count, 2);
        mousePress(slider, sliderX(slider, start + 0.8), y);
        mouseRelease(slider, sliderX(slider, start + 1.2), y);
        compare(model.settings[data.field], start + 1);
        compare(Number.isInteger(slider.value), true);
        compare(generations.count, 3);
    }

    function test_separatorTyping() {
        showPassphrase();
        const field = separatorField();
        mouseClick(field);
        field.selectAll();
        keyClick(Qt.Key_Backspace);
        compare(model.settings.separator, "");
        compare(generations.count, 1);
        for (const letter of "abcd")
            keyClick(letter);
        compare(field.text, "abc");
        compare(model.settings.separator, "abc");
        // a, ab, abc; the fourth letter is cut before it reaches the settings.
        compare(generations.count, 4);
        verify(model.generated.indexOf("abc") >= 0, model.generated);
    }

    function test_separatorPaste_data() {
        return [{
                "tag": "six colons",
                "start": "",
                "paste": "::::::",
                "field": ":::",
                "generations": 1
            }, {
                "tag": "three emoji with skin tones",
                "start": "",
                "paste": emoji(3),
                "field": emoji(3),
                "generations": 1
            }, {
                "tag": "a fourth emoji",
                "start": emoji(3),
                "paste": emoji(1),
                "field": emoji(3),
                "generations": 0
            }, {
                "tag": "combining accents count once",
                "start": "",
                "paste": "e\u0301e\u0301e\u0301e\u0301",
                "field": "e\u0301e\u0301e\u0301",
                "generations": 1
            }, {
                "tag": "control characters dropped",
                "start": "",
                "paste": "a\u0000b\t\nc",
                "field": "abc",
                "generations": 1
            }, {
                "tag": "bidirectional override dropped",
                "start": "",
                "paste": "\u202e~~",
                "field": "~~",
                "generations": 1
            }, {
                "tag": "invisible characters dropped",
                "start": "-",
                "paste": "\u200b\u00ad",
                "field": "-",
                "generations": 0
            }, {
                "tag": "marks without a base dropped",
                "start": "",
                "paste": "\u20dd\u0301",
                "field": "",
                "generations": 0
            }, {
                "tag": "tags after a hyphen dropped",
                "start": "",
                "paste": "-\u{E0041}\u{E0042}\u{E0043}",
                "field": "-",
                "generations": 1
            }, {
                "tag": "no-break space becomes a space",
                "start": "+",
                "paste": "\u00a0",
                "field": "+ ",
                "generations": 1
            }, {
                "tag": "box characters dropped",
                "start": "",
                "paste": "\ue000#\ufffc",
                "field": "#",
                "generations": 1
            }, {
                "tag": "Hebrew kept",
                "start": "",
                "paste": "שלו",
                "field": "שלו",
                "generations": 1
            }, {
                "tag": "within the limit",
                "start": "-",
                "paste": "+",
                "field": "-+",
                "generations": 1
            },];
    }

    function test_separatorPaste(data) {
        showPassphrase();
        model.settings.separator = data.start;
        const field = separatorField();
        compare(field.text, data.start);
        generations.clear();
        mouseClick(field);
        field.cursorPosition = field.length;
        TestControl.setSystemClipboardText(data.paste);
        keySequence(StandardKey.Paste);
        compare(field.text, data.field);
        compare(model.settings.separator, data.field);
        compare(generations.count, data.generations);
        // No result was ever made with the over-long text.
        const overLong = data.start + data.paste;
        if (overLong !== data.field) {
            for (const entry of model.history)
                verify(entry.indexOf(overLong) < 0, entry);
        }
    }

    function test_modeSwitchKeepsValues() {
        const passwordGroup = findChild(view, "lengthSlider");
        model.settings.length = 30;
        model.settings.symbols = false;
        generations.clear();
        click(control("Passphrase"));
        compare(model.settings.mode, Lunotar.GeneratorMode.Passphrase);
        compare(generations.count, 1);
        verify(!passwordGroup.visible);
        verify(findChild(view, "wordCountSlider").visible);
        model.settings.wordCount = 7;
        model.settings.separator = "#";
        generations.clear();
        click(control("Passwort"));
        compare(model.settings.mode, Lunotar.GeneratorMode.Password);
        compare(generations.count, 1);
        compare(findChild(view, "lengthValue").text, "30");
        compare(passwordGroup.value, 30);
        verify(!(control("Sonderzeichen") as CheckBox).checked);
        compare(model.generated.length, 30);
        click(control("Passphrase"));
        compare(generations.count, 2);
        compare(findChild(view, "wordCountValue").text, "7");
        compare(separatorField().text, "#");
    }

    // The passphrase settings are made when that mode first shows, and then
    // kept with what they hold: switching back and forth makes them once.
    function test_passphraseSettingsMadeOnce() {
        compare(findChild(view, "separatorField"), null);
        showPassphrase();
        const field = separatorField();
        verify(field.visible);
        field.forceActiveFocus();
        keyClick(Qt.Key_End);
        keyClick(Qt.Key_Backspace);
        keyClick(Qt.Key_Plus);
        const kept = field.text;
        click(control("Passwort"));
        verify(!field.visible);
        showPassphrase();
        verify(separatorField() === field);
        compare(field.text, kept);
        compare(model.settings.separator, kept);
    }

    function test_segmentsFollowTheMode() {
        const password = control("Passwort") as RadioButton;
        const phrase = control("Passphrase") as RadioButton;
        verify(password.checked);
        verify(!phrase.checked);
        model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        verify(!password.checked);
        verify(phrase.checked);
        // Clicking the chosen segment again changes nothing.
        generations.clear();
        click(phrase);
        verify(phrase.checked);
        compare(model.settings.mode, Lunotar.GeneratorMode.Passphrase);
        compare(generations.count, 0);
    }

    // The mode switch is a radio group: one Tab stop, the arrow keys move
    // within it and choose, and a screen reader hears the position.
    function test_modeSwitchByArrows_data() {
        return [{
                "tag": "Right",
                "key": Qt.Key_Right
            }, {
                "tag": "Down",
                "key": Qt.Key_Down
            }, {
                "tag": "Left",
                "key": Qt.Key_Left
            }, {
                "tag": "Up",
                "key": Qt.Key_Up
            }];
    }

    function test_modeSwitchByArrows(data) {
        const password = control("Passwort");
        const passphrase = control("Passphrase");
        compare(TestControl.accessibleRole(password), "RadioButton");
        compare(TestControl.accessibleDescription(password), "1 von 2");
        compare(TestControl.accessibleDescription(passphrase), "2 von 2");
        verify(password.activeFocusOnTab && !passphrase.activeFocusOnTab, "only the chosen one is a Tab stop");
        password.forceActiveFocus(Qt.TabFocusReason);
        const generated = model.generated;
        keyClick(data.key);
        compare(model.settings.mode, Lunotar.GeneratorMode.Passphrase);
        verify(passphrase.activeFocus, "the focus moved with the choice");
        verify(model.generated !== generated, "the new mode generated");
        verify(passphrase.activeFocusOnTab && !password.activeFocusOnTab);
        keyClick(data.key);
        compare(model.settings.mode, Lunotar.GeneratorMode.Password);
        verify(password.activeFocus);
    }

    // Home, End and the page keys, and the range a screen reader reads.
    function test_sliderKeys_data() {
        return [{
                "tag": "Länge End",
                "name": "lengthSlider",
                "field": "length",
                "key": Qt.Key_End,
                "from": 10,
                "value": 64,
                "range": [8, 64]
            }, {
                "tag": "Länge Home",
                "name": "lengthSlider",
                "field": "length",
                "key": Qt.Key_Home,
                "from": 10,
                "value": 8,
                "range": [8, 64]
            }, {
                "tag": "Länge Page Up",
                "name": "lengthSlider",
                "field": "length",
                "key": Qt.Key_PageUp,
                "from": 10,
                "value": 16,
                "range": [8, 64]
            }, {
                "tag": "Länge Page Up at the end",
                "name": "lengthSlider",
                "field": "length",
                "key": Qt.Key_PageUp,
                "from": 62,
                "value": 64,
                "range": [8, 64]
            }, {
                "tag": "Länge Page Down",
                "name": "lengthSlider",
                "field": "length",
                "key": Qt.Key_PageDown,
                "from": 20,
                "value": 14,
                "range": [8, 64]
            }, {
                "tag": "Wörter End",
                "name": "wordCountSlider",
                "field": "wordCount",
                "key": Qt.Key_End,
                "from": 5,
                "value": 8,
                "range": [3, 8]
            }, {
                "tag": "Wörter Page Down",
                "name": "wordCountSlider",
                "field": "wordCount",
                "key": Qt.Key_PageDown,
                "from": 5,
                "value": 4,
                "range": [3, 8]
            }];
    }

    function test_sliderKeys(data) {
        if (data.field === "wordCount")
            model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        model.settings[data.field] = data.from;
        const slider = findChild(view, data.name);
        settle(slider);
        compare(JSON.stringify(TestControl.accessibleRange(slider)), JSON.stringify([data.range[0], data.range[1], data.from]));
        slider.forceActiveFocus(Qt.TabFocusReason);
        const entries = model.history.length;
        keyClick(data.key);
        compare(model.settings[data.field], data.value);
        compare(model.history.length, entries + 1, "one new result");
        compare(TestControl.accessibleRange(slider)[2], data.value);
    }

    function test_privacyNoteAtTheBottom() {
        const note = itemWithText(view, "Alles bleibt auf diesem Gerät. Es wird nichts gespeichert oder übertragen.");
        verify(note);
        const panel = findChild(view, "settingsPanel");
        settle(note);
        const bottom = note.mapToItem(panel, 0, note.height).y;
        fuzzyCompare(bottom, panel.height - Theme.settingsInset, 1);
        const label = note.children[note.children.length - 1];
        verify(!label.truncated);
        verify(label.lineCount >= 2, "the note wraps in the panel's width");
    }

    function test_panelWidth() {
        const panel = findChild(view, "settingsPanel");
        for (const width of [Theme.contentMinimumWidth, 1400]) {
            view.width = width;
            settle(control("Kleinbuchstaben"));
            compare(panel.width, Theme.settingsWidth);
            compare(panel.height, view.height);
        }
    }

    name: "SettingsPanel"
    scope: view
    width: Theme.contentMinimumWidth
    height: Theme.contentMinimumHeight
    visible: true
    when: windowShown

    Component {
        id: viewComponent

        ContentView {
            services: TestControl.services
            width: Theme.contentMinimumWidth
            height: Theme.contentMinimumHeight
        }
    }

    SignalSpy {
        id: generations

        signalName: "generatedChanged"
    }
}
