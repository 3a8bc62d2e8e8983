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
    property Dialog alert

    function switchAllGroupsOff() {
        for (const name of ["lowercase", "uppercase", "numbers", "symbols"])
            model.settings[name] = false;
    }

    // GNOME's Adwaita dark values.
    function useDarkPalette() {
        view.palette.window = "#323232";
        view.palette.windowText = "#ffffff";
        view.palette.base = "#2d2d2d";
        view.palette.text = "#ffffff";
        view.palette.button = "#3c3c3c";
        view.palette.buttonText = "#ffffff";
        view.palette.highlight = "#3584e4";
        view.palette.highlightedText = "#ffffff";
        view.palette.mid = "#505050";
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
        generations.target = model;
        generations.clear();
    }

    function cleanup() {
        TestControl.randomFails = false;
        TestControl.settle();
    }

    // The alert, which is made only for a message, once it is open.
    function openedAlert(): Dialog {
        alert = findChild(view, "errorAlert");
        verify(alert, "an alert for the message");
        tryCompare(alert, "opened", true);
        return alert;
    }

    // Gone, and the message with it.
    function verifyAlertGone() {
        const shown = findChild(view, "errorAlert");
        verify(shown, "the alert was made");
        tryCompare(shown, "visible", false);
        verify(!model.hasError);
    }

    function test_noAlertAtStart() {
        verify(!model.hasError);
        compare(findChild(view, "errorAlert"), null);
        compare(model.generated.length, 10);
    }

    // A failing first generation shows its message as soon as the window opens.
    function test_alertForAFailedStart() {
        TestControl.randomFails = true;
        view = createTemporaryObject(viewComponent, testCase);
        TestControl.randomFails = false;
        model = findChild(view, "generatorModel");
        verify(model.hasError);
        compare(model.generated, "");
        openedAlert();
        compare(findChild(alert.contentItem, "errorMessage").text, model.errorMessage);
        keyClick(Qt.Key_Escape);
        verifyAlertGone();
    }

    function test_alert_data() {
        const causes = [{
                "cause": "all groups off",
                "message": "Bitte mindestens eine Zeichengruppe aktivieren."
            }, {
                "cause": "too short for every group",
                "message": "Die Länge muss mindestens 4 betragen, damit jede Gruppe vorkommen kann."
            }, {
                "cause": "random failure",
                "message": null
            },];
        const rows = [];
        for (const cause of causes) {
            for (const dismiss of ["OK", "Escape"])
                rows.push({
                        "tag": cause.cause + ", " + dismiss,
                        "cause": cause.cause,
                        "message": cause.message,
                        "dismiss": dismiss
                    });
        }
        return rows;
    }

    function test_alert(data) {
        if (data.cause === "all groups off") {
            model.settings.lowercase = false;
            model.settings.uppercase = false;
            model.settings.numbers = false;
        }
        const result = model.generated;
        if (data.cause === "all groups off") {
            model.settings.symbols = false;
        } else if (data.cause === "random failure") {
            TestControl.randomFails = true;
            model.generate();
            TestControl.randomFails = false;
        } else {
            model.settings.length = 3;
        }
        verify(model.hasError);
        if (data.message !== null)
            compare(model.errorMessage, data.message);
        openedAlert();
        compare(alert.title, "Einstellung prüfen");
        const message = findChild(alert.contentItem, "errorMessage");
        compare(message.text, model.errorMessage);
        compare(message.textFormat, Text.PlainText);
        // The previous result stays under the alert.
        compare(model.generated, result);

        // Modal: the panels take no clicks while it is shown.
        const generate = findChild(view, "generateButton");
        settle(generate);
        mouseClick(generate);
        compare(model.generated, result);
        if (data.dismiss === "OK") {
            const ok = findChild(alert.footer, "errorOkButton");
            compare(ok.text, "OK");
            mouseClick(ok);
        } else {
            keyClick(Qt.Key_Escape);
        }
        verifyAlertGone();
        compare(model.generated, result);
    }

    function test_alertComesBack() {
        switchAllGroupsOff();
        openedAlert();
        keyClick(Qt.Key_Escape);
        verifyAlertGone();
        // Another failing change shows it again; a good one clears it.
        model.settings.requireEveryGroup = false;
        openedAlert().close();
        verifyAlertGone();
        model.settings.numbers = true;
        verify(!model.hasError);
        verify(!alert.visible);
        // One alert, made once, serves every message.
        compare(findChild(view, "errorAlert"), alert);
        verify(/^[0-9]{10}$/.test(model.generated), model.generated);
    }

    function focusOn(place: string) {
        if (place === "separator field") {
            model.settings.mode = Lunotar.GeneratorMode.Passphrase;
            const field = findChild(view, "separatorField");
            settle(field);
            mouseClick(field);
            verify(field.activeFocus);
        } else if (place === "length slider") {
            const slider = findChild(view, "lengthSlider");
            slider.forceActiveFocus();
            verify(slider.activeFocus);
        } else if (place === "check box") {
            const box = control("Zahlen");
            box.forceActiveFocus();
            verify(box.activeFocus);
        } else if (place === "generate button" || place === "copy button") {
            const button = findChild(view, place === "copy button" ? "copyButton" : "generateButton");
            button.forceActiveFocus();
            verify(button.activeFocus);
        } else if (place === "result text") {
            // Where Tab puts it.
            const text = findChild(view, "resultText");
            text.forceActiveFocus(Qt.TabFocusReason);
            verify(text.activeFocus);
        }
        generations.clear();
    }

    function test_shortcuts_data() {
        return Array.from(["nowhere", "separator field", "length slider", "check box", "result text"], place => ({
                        "tag": place,
                        "place": place
                    }));
    }

    function test_shortcuts(data) {
        focusOn(data.place);
        const separator = model.settings.separator;
        const before = model.generated;
        keySequence("Ctrl+R");
        compare(generations.count, 1);
        verify(model.generated !== before);
        const writes = TestControl.clipboardWrites;
        keySequence("Ctrl+Shift+C");
        compare(TestControl.clipboardWrites, writes + 1);
        compare(TestControl.clipboardText, model.generated);
        verify(model.copied);
        compare(findChild(view, "copyButton").text, "Kopiert");

        // The field kept its text: it did not take the keys for itself. (It
        // is made when the passphrase mode first shows.)
        compare(model.settings.separator, separator);
        const field = findChild(view, "separatorField");
        verify(field || data.place !== "separator field");
        if (field)
            compare(field.text, separator);
    }

    // Wherever the focus is while the alert is shown, also on the result
    // text (whose own key handling stands in for the window's shortcuts),
    // the two commands do nothing.
    function test_noShortcutsUnderTheAlert_data() {
        return [{
                "tag": "on OK",
                "place": null
            }, {
                "tag": "on the result text",
                "place": "resultText"
            }];
    }

    function test_noShortcutsUnderTheAlert(data) {
        TestControl.randomFails = true;
        model.generate();
        TestControl.randomFails = false;
        openedAlert();
        if (data.place) {
            const place = findChild(view, data.place);
            place.forceActiveFocus(Qt.TabFocusReason);
            verify(place.activeFocus);
        }
        generations.clear();
        const writes = TestControl.clipboardWrites;
        keySequence("Ctrl+R");
        keySequence("Ctrl+Shift+C");
        compare(generations.count, 0);
        compare(TestControl.clipboardWrites, writes);
        mouseClick(findChild(alert.footer, "errorOkButton"));
        verifyAlertGone();
    }

    function test_returnTriggersNoButton_data() {
        const rows = [];
        for (const place of ["generate button", "copy button", "separator field", "check box", "nowhere"]) {
            for (const key of [Qt.Key_Return, Qt.Key_Enter])
                rows.push({
                        "tag": place + (key === Qt.Key_Return ? ", Return" : ", Enter"),
                        "place": place,
                        "key": key
                    });
        }
        return rows;
    }

    function test_returnTriggersNoButton(data) {
        focusOn(data.place);
        const writes = TestControl.clipboardWrites;
        keyClick(data.key);
        compare(generations.count, 0);
        compare(TestControl.clipboardWrites, writes);
        verify(!model.copied);
    }

    function test_spaceOnFocusedButtons() {
        focusOn("generate button");
        keyClick(Qt.Key_Space);
        compare(generations.count, 1);
        focusOn("copy button");
        const writes = TestControl.clipboardWrites;
        keyClick(Qt.Key_Space);
        compare(TestControl.clipboardWrites, writes + 1);
    }

    // Whether a keyboard user sees where the focus is: a focus ring, or the
    // text field's own frame and cursor.
    function showsFocus(item: Item): bool {
        if (item instanceof TextField)
            return (item as TextField).cursorVisible;
        const frame = findChild(item, "focusFrame");
        return frame !== null && frame.visible && frame.width > item.width;
    }

    function tabChain(first: Item, steps: int): list<string> {
        first.forceActiveFocus(Qt.TabFocusReason);
        const names = [TestControl.accessibleName(first)];
        verify(showsFocus(first), names[0]);
        for (let i = 1; i < steps; ++i) {
            keyClick(Qt.Key_Tab);
            const focused = testCase.Window.activeFocusItem;
            names.push(TestControl.accessibleName(focused));
            verify(showsFocus(focused), "the focus on " + names[i] + " shows");
        }
        return names;
    }

    function test_tabOrder_data() {
        return [{
                "tag": "Passwort",
                "mode": Lunotar.GeneratorMode.Password,
                "controls": ["Passwort", "Länge", "Kleinbuchstaben", "Großbuchstaben", "Zahlen", "Sonderzeichen", "Ähnliche Zeichen vermeiden", "Jede Gruppe muss vorkommen", "Passwort", "Neu erzeugen", "Kopieren"]
            }, {
                "tag": "Passphrase",
                "mode": Lunotar.GeneratorMode.Passphrase,
                "controls": ["Passphrase", "Wörter", "Trennzeichen", "Wörter groß beginnen", "Zahl anhängen", "Passphrase", "Neu erzeugen", "Kopieren"]
            },];
    }

    // Tab walks the controls top to bottom, left pane first, and every stop
    // tells a screen reader its label. The mode switch is one stop, its
    // chosen segment, as radio groups are; the result comes before the
    // buttons.
    function test_tabOrder(data) {
        model.settings.mode = data.mode;
        while (model.history.length < 2)
            model.generate();
        settle(control("Neu erzeugen"));
        const expected = data.controls.concat(["Verlauf, 1 von 2: " + model.history[0], "Verlauf, 2 von 2: " + model.history[1], data.controls[0]]);
        const chain = tabChain(control(data.tag), expected.length);
        compare(JSON.stringify(chain), JSON.stringify(expected));
    }

    // A message box: OK has the focus and shows it when the alert opens, and
    // each of the message-box keys closes it; the focus goes back to the
    // control the user was on.
    function test_alertKeys_data() {
        return [{
                "tag": "Return",
                "key": Qt.Key_Return
            }, {
                "tag": "Enter",
                "key": Qt.Key_Enter
            }, {
                "tag": "Space",
                "key": Qt.Key_Space
            }, {
                "tag": "Escape",
                "key": Qt.Key_Escape
            }];
    }

    function test_alertKeys(data) {
        model.settings.lowercase = false;
        model.settings.uppercase = false;
        model.settings.numbers = false;
        const box = findChild(view, "symbolsCheckBox");
        settle(box);
        box.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        verify(model.hasError);
        openedAlert();
        const ok = findChild(alert, "errorOkButton");
        verify(ok.activeFocus, "OK has the focus");
        verify(ok.visualFocus);
        verify(findChild(ok, "focusFrame").visible, "OK shows the focus");
        compare(TestControl.accessibleRole(findChild(alert.contentItem, "alertMessage")), "AlertMessage");
        keyClick(data.key, data.key === Qt.Key_Enter ? Qt.KeypadModifier : Qt.NoModifier);
        verifyAlertGone();
        tryVerify(() => box.activeFocus, 2000, "the focus is back on the check box");
    }

    // WCAG's non-text contrast: every control's outline stands out at least
    // 3:1 from the pane it stands on, with the light and with the dark
    // palette (GNOME's Adwaita dark values).
    function test_boundaryContrast_data() {
        return [{
                "tag": "light",
                "dark": false
            }, {
                "tag": "dark",
                "dark": true
            }];
    }

    function test_boundaryContrast(data) {
        if (data.dark)
            useDarkPalette();
        const pane = view.palette.window;
        model.settings.avoidAmbiguous = false;
        const outlines = {
            "checked check box": findChild(view, "lowercaseCheckBox").outline,
            "unchecked check box": findChild(view, "avoidAmbiguousCheckBox").outline,
            "slider groove": findChild(view, "lengthSlider").background.color,
            "slider handle": findChild(view, "lengthSlider").handle.border.color,
            "unchosen segment": ((control("Passphrase") as ModeSegment).background as Rectangle).border.color,
            // The filled ones by their edge: the fill is a shade of the
            // accent dark enough for white text, the edge stands out.
            "chosen segment": ((control("Passwort") as ModeSegment).background as Rectangle).border.color,
            "Neu erzeugen": findChild(view, "generateButton").background.border.color,
            "Kopieren": findChild(view, "copyButton").background.border.color
        };
        for (const name in outlines) {
            const ratio = Theme.contrast(outlines[name], pane);
            verify(ratio >= 3, name + ": " + ratio.toFixed(2) + ":1 against the pane");
        }
        model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        const field = findChild(view, "separatorField");
        verify(Theme.contrast(field.background.border.color, pane) >= 3, "separator field");
    }

    // WCAG's text contrast: every text of the window stands at least 4.5:1
    // from what it is drawn on (all of them are below 18 pt), in light and
    // dark, the dimmed styles included; tertiary stays dimmer than
    // secondary, and both stay dimmed.
    function test_textContrast_data() {
        return [{
                "tag": "light",
                "dark": false
            }, {
                "tag": "dark",
                "dark": true
            }];
    }

    function test_textContrast(data) {
        if (data.dark)
            useDarkPalette();
        model.generate();
        const panel = findChild(view, "resultPanel");
        const pane = view.palette.window;
        const notice = control("Die Zwischenablage wird nach 30 Sekunden geleert, sofern du nichts anderes kopierst.") as Label;
        const entropy = findChild(view, "entropyLabel");
        const copy = findChild(view, "copyButton");
        const segment = control("Passwort") as ModeSegment;
        const texts = [{
                "name": "clipboard notice",
                "colour": notice.color,
                "on": panel.shownColor
            }, {
                "name": "entropy",
                "colour": entropy.color,
                "on": panel.shownColor
            }, {
                "name": "rating",
                "colour": findChild(view, "strengthLabel").color,
                "on": panel.shownColor
            }, {
                "name": "history row",
                "colour": findChild(view, "historyRow0").foreground,
                "on": findChild(view, "historyBox").shownColor
            }, {
                "name": "length value",
                "colour": findChild(view, "lengthValue").color,
                "on": pane
            }, {
                "name": "privacy note",
                "colour": (control("Alles bleibt auf diesem Gerät. Es wird nichts gespeichert oder übertragen.") as SymbolLabel).color,
                "on": pane
            }, {
                "name": "Kopieren",
                "colour": copy.palette.buttonText,
                "on": copy.background.color
            }, {
                "name": "chosen segment",
                "colour": (segment.contentItem as Text).color,
                "on": (segment.background as Rectangle).color
            }];
        for (const text of texts) {
            const ratio = Theme.contrast(Theme.over(text.colour, text.on), text.on);
            verify(ratio >= 4.5, text.name + ": " + ratio.toFixed(2) + ":1");
        }
        verify(notice.color.a < entropy.color.a, "tertiary is dimmer than secondary");
        verify(entropy.color.a < 1, "secondary is dimmed");
    }

    // The alert dims the window behind it and its edge stands out from both
    // sides, with the light and with the dark palette (Fusion's shade, a
    // fixed share of black, left a dark window as it was).
    function test_alertStandsOut_data() {
        return [{
                "tag": "light",
                "dark": false
            }, {
                "tag": "dark",
                "dark": true
            }];
    }

    function test_alertStandsOut(data) {
        switchAllGroupsOff();
        openedAlert();
        if (data.dark) {
            alert.palette.window = "#323232";
            alert.palette.windowText = "#ffffff";
            alert.palette.mid = "#505050";
            alert.palette.shadow = "#000000";
        }
        const window = alert.palette.window;
        // The shade over the window: the overlay's child that covers it.
        const overlay = alert.parent;
        let shade = null;
        for (let i = 0; i < overlay.children.length; ++i) {
            const child = overlay.children[i] as Rectangle;
            if (child && child.visible && child.width === overlay.width && child.height === overlay.height)
                shade = child;
        }
        verify(shade, "a shade over the window");
        const share = shade.color.a;
        const dimmed = Qt.rgba(window.r * (1 - share) + shade.color.r * share, window.g * (1 - share) + shade.color.g * share, window.b * (1 - share) + shade.color.b * share, 1);
        const dimming = Theme.contrast(window, dimmed);
        verify(dimming >= 1.25, "the window behind is dimmed " + dimming.toFixed(2) + ":1");
        const edge = findChild(alert, "alertBackground").border.color;
        for (const side of [window, dimmed]) {
            const ratio = Theme.contrast(edge, side);
            verify(ratio >= 3, "the edge stands " + ratio.toFixed(2) + ":1 from " + side);
        }
        keyClick(Qt.Key_Escape);
        verifyAlertGone();
    }

    function test_darkPalette() {
        useDarkPalette();
        const settings = findChild(view, "settingsPanel");
        verify(Qt.colorEqual(settings.color, "#323232"));
        const light = [findChild(view, "resultText").color, (control("Länge") as Label).color, (control("Diese Sitzung") as Text).color];
        for (const colour of light)
            verify(colour.hslLightness > 0.9, String(colour));
        for (const name of ["lengthValue", "entropyLabel"]) {
            const colour = findChild(view, name).color;
            verify(colour.hslLightness > 0.9 && colour.a > 0.4, name + " " + colour);
        }
        // The rating colour switches to its light variant.
        const rating = findChild(view, "resultPanel").strengthColor;
        verify(rating.hslLightness > 0.55, String(rating));
    }

    name: "ContentView"
    scope: view
    width: Theme.contentMinimumWidth
    height: Theme.contentMinimumHeight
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

    SignalSpy {
        id: generations

        signalName: "generatedChanged"
    }
}
