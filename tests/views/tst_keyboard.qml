pragma ComponentBehavior: Bound

import QtQuick
import Lunotar
import Lunotar.ViewModel
import LunotarTest

// Return and keypad Enter press nothing anywhere in the main window, under
// whichever platform theme the run loads (the GTK theme makes them press keys
// of buttons); Space still presses.
ViewTestCase {
    id: testCase

    readonly property list<string> settingsFields: ["mode", "length", "lowercase", "uppercase", "numbers", "symbols", "avoidAmbiguous", "requireEveryGroup", "wordCount", "separator", "capitalizeWords", "appendNumber"]

    property ContentView view
    property GeneratorViewModel model

    // Everything a key could change: the settings, the result, the history,
    // the copy state and the clipboard.
    function snapshot(): string {
        const settings = {};
        for (const field of settingsFields)
            settings[field] = model.settings[field];
        return JSON.stringify({
                "settings": settings,
                "generated": model.generated,
                "history": model.history,
                "copied": model.copied,
                "error": model.errorMessage,
                "hasError": model.hasError,
                "clipboard": TestControl.clipboardText,
                "clipboardWrites": TestControl.clipboardWrites
            });
    }

    // The places Tab should reach: every shown, enabled item that takes the
    // focus by Tab.
    function focusPlaces(item: Item, found: list<Item>): list<Item> {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (!child.visible || !child.enabled)
                continue;
            if (child.activeFocusOnTab)
                found.push(child);
            focusPlaces(child, found);
        }
        return found;
    }

    // Buttons, check boxes, segments and rows: every Qt Quick Controls
    // button has these properties, no slider or text field does.
    function isButton(item: Item): bool {
        return "autoExclusive" in item && "checkable" in item;
    }

    function focused(): Item {
        return testCase.Window.activeFocusItem;
    }

    function init() {
        failOnWarning(/.?/);
        TestControl.randomFails = false;
        TestControl.settle();
        view = createTemporaryObject(viewComponent, testCase);
        verify(view);
        model = findChild(view, "generatorModel");
        verify(model);
        settle(control("Kleinbuchstaben"));
    }

    function cleanup() {
        TestControl.settle();
    }

    function test_returnPressesNothing_data() {
        return [{
                "tag": "Passwort",
                "mode": Lunotar.GeneratorMode.Password,
                "checkBoxes": 6
            }, {
                "tag": "Passphrase",
                "mode": Lunotar.GeneratorMode.Passphrase,
                "checkBoxes": 2
            }];
    }

    // Tab walks the whole chain once; at every stop Return and Enter leave
    // everything as it was.
    function test_returnPressesNothing(data) {
        model.settings.mode = data.mode;
        // A copy on the clipboard and a full history: a key that copied or
        // took a row back would change them.
        while (model.history.length < 4)
            model.generate();
        model.copyToClipboard();
        TestControl.advance(2000);
        verify(!model.copied);
        settle(control("Neu erzeugen"));

        const first = control(data.tag);
        first.forceActiveFocus(Qt.TabFocusReason);
        const visited = [];
        let buttons = 0;
        for (let step = 0; step < 50; ++step) {
            const place = focused();
            verify(place, "no focus after " + visited.length + " Tab presses");
            if (visited.length > 0 && place === first)
                break;
            visited.push(place);
            if (isButton(place))
                ++buttons;
            const name = TestControl.accessibleName(place) || String(place);
            for (const key of [Qt.Key_Return, Qt.Key_Enter]) {
                const before = snapshot();
                const modifiers = key === Qt.Key_Enter ? Qt.KeypadModifier : Qt.NoModifier;
                keyClick(key, modifiers);
                compare(snapshot(), before, (key === Qt.Key_Return ? "Return" : "Enter") + " on " + name);
                verify(place.activeFocus, "the focus left " + name);
            }
            keyClick(Qt.Key_Tab);
        }
        compare(focused(), first, "Tab does not lead back to the first control");

        // The walk reached every place, buttons of every kind among them:
        // the chosen segment (the mode switch is one stop, as radio groups
        // are), the check boxes, the two buttons, four rows.
        const places = focusPlaces(view, []);
        compare(visited.length, places.length);
        for (const place of places)
            verify(visited.indexOf(place) >= 0, "Tab never reached " + TestControl.accessibleName(place));
        compare(buttons, 1 + data.checkBoxes + 2 + 4);
    }

    function test_spacePresses_data() {
        return [{
                "tag": "check box",
                "control": () => control("Kleinbuchstaben"),
                "effect": before => compare(model.settings.lowercase, !before.lowercase)
            }, {
                "tag": "segment",
                "control": () => control("Passphrase"),
                "effect": before => compare(model.settings.mode, Lunotar.GeneratorMode.Passphrase)
            }, {
                "tag": "generate button",
                "control": () => control("Neu erzeugen"),
                "effect": before => compare(model.history.length, before.history.length + 1)
            }, {
                "tag": "copy button",
                "control": () => control("Kopieren"),
                "effect": before => compare(TestControl.clipboardWrites, before.writes + 1)
            }, {
                "tag": "history row",
                "control": () => control(model.history[1]),
                "effect": before => compare(model.generated, before.history[1])
            }];
    }

    function test_spacePresses(data) {
        model.generate();
        settle(control("Neu erzeugen"));
        const before = {
            "lowercase": model.settings.lowercase,
            "history": Array.from(model.history),
            "writes": TestControl.clipboardWrites
        };
        compare(before.history.length, 2);
        data.control().forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        data.effect(before);
    }

    name: "Keyboard"
    scope: view
    width: 760
    height: 610
    visible: true
    when: windowShown

    Component {
        id: viewComponent

        ContentView {
            services: TestControl.services
            width: testCase.width
            height: testCase.height
        }
    }
}
