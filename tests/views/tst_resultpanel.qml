pragma ComponentBehavior: Bound

import QtQuick
import Lunotar
import Lunotar.ViewModel
import LunotarTest

ViewTestCase {
    id: testCase

    property ContentView view
    property GeneratorViewModel model
    property ResultPanel panel
    property FittedText resultText

    function historyRows(): list<Item> {
        const rows = [];
        for (let i = 0; i < 6; ++i) {
            const row = findChild(view, "historyRow" + i);
            if (row && row.visible)
                rows.push(row);
        }
        return rows;
    }

    function createView() {
        view = createTemporaryObject(viewComponent, testCase);
        verify(view);
        model = findChild(view, "generatorModel");
        panel = findChild(view, "resultPanel");
        resultText = findChild(view, "resultText");
        verify(model && panel && resultText);
        settle(resultText);
        tryVerify(() => resultText.width > 0);
    }

    function init() {
        failOnWarning(/.?/);
        TestControl.randomFails = false;
        // Follow-ups of earlier tests' copies must not run into this one.
        TestControl.settle();
        createView();
    }

    function cleanup() {
        TestControl.randomFails = false;
        TestControl.settle();
    }

    function test_fontSizeRule_data() {
        return [{
                "tag": "38 letters",
                "text": "a".repeat(38),
                "size": Theme.resultPixelSize
            }, {
                "tag": "39 letters",
                "text": "a".repeat(39),
                "size": Theme.longResultPixelSize
            }, {
                "tag": "38 sharp s",
                "text": "ß".repeat(38),
                "size": Theme.resultPixelSize
            }, {
                "tag": "39 sharp s",
                "text": "ß".repeat(39),
                "size": Theme.longResultPixelSize
            }, {
                "tag": "38 precomposed e acute",
                "text": "\u00e9".repeat(38),
                "size": Theme.resultPixelSize
            }, {
                "tag": "38 e with combining acute",
                "text": "e\u0301".repeat(38),
                "size": Theme.resultPixelSize
            }, {
                "tag": "39 e with combining acute",
                "text": "e\u0301".repeat(39),
                "size": Theme.longResultPixelSize
            }, {
                "tag": "passphrase with emoji separators",
                "text": Array.from(["abend", "anker", "apfel", "atlas", "eule"]).join(emoji(1)) + "42" + "x".repeat(8),
                "size": Theme.resultPixelSize
            }, {
                "tag": "passphrase with one more character",
                "text": Array.from(["abend", "anker", "apfel", "atlas", "eule"]).join(emoji(1)) + "42" + "x".repeat(9),
                "size": Theme.longResultPixelSize
            }, {
                "tag": "19 emoji with skin tones",
                "text": emoji(19),
                "size": Theme.resultPixelSize
            },];
    }

    // The size follows the number of characters as the user sees them, not
    // the number of code units.
    function test_fontSizeRule(data) {
        compare(panel.resultBaseSize(data.text), data.size);
        model.useFromHistory(data.text);
        compare(resultText.shownText, data.text);
        if (!data.text.includes(emoji(1)))
            compare(resultText.font.pixelSize, data.size);
        else
            verify(resultText.font.pixelSize <= data.size);
    }

    function test_entropyLine() {
        const label = findChild(view, "entropyLabel");
        // 10 characters from 75: 62.29 bits.
        compare(label.text, "· ca. 62 Bit");
        model.settings.length = 11;
        compare(label.text, "· ca. 68 Bit");
        model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        compare(label.text, "· ca. 37 Bit");
    }

    // The notice names the delay the copies really have (30 s here, as in the
    // program; the test build's shorter one in the test build).
    function test_clearingNotice() {
        control("Die Zwischenablage wird nach 30 Sekunden geleert, sofern du nichts anderes kopierst.");
    }

    // Only where a clipboard history keeps our copies does the window say
    // so, beside the notice and after the copy confirmation.
    function test_keeperNotice() {
        const notice = findChild(view, "keeperNotice");
        verify(!notice.visible);
        TestControl.setClipboardKeeper("Clipman");
        const text = "Clipman speichert alles, was du kopierst, auch diese Kopie. Abschalten lässt sich das in Clipman.";
        control(text);
        verify(notice.visible);
        const announcer = findChild(view, "clipboardAnnouncer");
        keySequence("Ctrl+Shift+C");
        tryCompare(announcer, "lastMessage", "Kopiert. Die Zwischenablage wird in 30 Sekunden geleert. " + text);
        // A watcher that the session starts has no settings of its own.
        TestControl.setClipboardKeeper("clipman", true);
        control("clipman speichert alles, was du kopierst, auch diese Kopie. Abschalten lässt sich das dort, wo deine Sitzung clipman startet.");
        TestControl.setClipboardKeeper("");
        verify(!notice.visible);
    }

    function test_rating_data() {
        return [{
                "tag": "weak",
                "strength": Lunotar.PasswordStrength.Weak,
                "mode": Lunotar.GeneratorMode.Passphrase,
                "length": 10,
                "hues": [[0.95, 1.0], [0.0, 0.03]]
            }, {
                "tag": "fair",
                "strength": Lunotar.PasswordStrength.Fair,
                "mode": Lunotar.GeneratorMode.Password,
                "length": 10,
                "hues": [[0.06, 0.12]]
            }, {
                "tag": "good",
                "strength": Lunotar.PasswordStrength.Good,
                "mode": Lunotar.GeneratorMode.Password,
                "length": 11,
                "hues": [[0.55, 0.66]]
            }, {
                "tag": "strong",
                "strength": Lunotar.PasswordStrength.Strong,
                "mode": Lunotar.GeneratorMode.Password,
                "length": 15,
                "hues": [[0.3, 0.42]]
            },];
    }

    function test_rating(data) {
        model.settings.mode = data.mode;
        model.settings.length = data.length;
        // The row reaches its step; which texts and icon a step has is the
        // engine's table, the colour is the panel's.
        compare(model.strength.value, data.strength);
        const rating = findChild(view, "strengthLabel");
        compare(rating.text, model.strength.title);
        compare(TestControl.accessibleName(rating), model.strength.title);
        const icon = rating.children[0];
        verify(String(icon.source).endsWith("/" + model.strength.systemImage + ".svg"), icon.source);
        compare(icon.status, Image.Ready);
        const colour = panel.strengthColor;
        const hue = colour.hslHue;
        verify(data.hues.some(range => hue >= range[0] && hue <= range[1]), data.tag + " hue " + hue);
        verify(Qt.colorEqual(rating.color, colour));
        verify(Qt.colorEqual(icon.color, colour));
        const entropy = findChild(view, "entropyLabel");
        verify(!Qt.colorEqual(entropy.color, colour));
    }

    function test_historyRows_data() {
        return Array.from([1, 2, 3, 4, 5, 6], entries => ({
                        "tag": entries + " entries",
                        "entries": entries
                    }));
    }

    function test_historyRows(data) {
        while (model.history.length < data.entries)
            model.generate();
        compare(model.history.length, data.entries);
        const box = findChild(view, "historyBox");
        verify(box.visible);
        settle(box);
        const rows = historyRows();
        compare(rows.length, Math.min(data.entries, 4));
        settle(rows[rows.length - 1]);
        for (let i = 0; i < rows.length; ++i) {
            compare(rows[i].text, model.history[i]);
            // A screen reader hears where the row stands.
            compare(TestControl.accessibleName(rows[i]), "Verlauf, " + (i + 1) + " von " + rows.length + ": " + model.history[i]);
            // Below each other, newest first.
            if (i > 0)
                verify(rows[i].mapToItem(box, 0, 0).y > rows[i - 1].mapToItem(box, 0, 0).y);
        }
        compare(model.history[0], model.generated);
    }

    function test_historyRowClick() {
        while (model.history.length < 5)
            model.generate();
        const before = Array.from(model.history);
        const third = historyRows()[2];
        settle(third);
        mouseClick(third);
        compare(model.generated, before[2]);
        compare(Array.from(model.history), before);
        compare(historyRows()[2].text, before[2]);
        compare(historyRows()[0].text, before[0]);
    }

    function test_historyWidth_data() {
        return [{
                "tag": "narrow panel",
                "width": Theme.contentMinimumWidth,
                // the settings, their divider and the insets on both sides
                "expected": Theme.contentMinimumWidth - Theme.settingsWidth - 1 - 2 * Theme.resultInset
            }, {
                "tag": "wide panel",
                "width": 1400,
                "expected": Theme.historyMaximumWidth
            },];
    }

    function test_historyWidth(data) {
        view.width = data.width;
        const box = findChild(view, "historyBox");
        settle(box);
        tryCompare(box, "width", data.expected);
        const centre = box.mapToItem(panel, box.width / 2, 0).x;
        fuzzyCompare(centre, panel.width / 2, 1);
    }

    function test_noHistoryWithoutResult() {
        // A model whose very first generation fails has no result and no history.
        TestControl.randomFails = true;
        createView();
        compare(model.history.length, 0);
        compare(model.generated, "");
        verify(!findChild(view, "historyBox").visible);
        compare(historyRows().length, 0);
    }

    function test_copyButton() {
        const button = findChild(view, "copyButton");
        settle(button);
        compare(button.text, "Kopieren");
        verify(String(button.icon.source).endsWith("/doc.on.doc.svg"));
        mouseClick(button);
        compare(TestControl.clipboardText, model.generated);
        compare(button.text, "Kopiert");
        verify(String(button.icon.source).endsWith("/checkmark.svg"));

        // Still usable while it says so.
        const writes = TestControl.clipboardWrites;
        TestControl.advance(1000);
        mouseClick(button);
        compare(TestControl.clipboardWrites, writes + 1);
        compare(button.text, "Kopiert");

        // The first copy's reset ends the feedback for both.
        TestControl.advance(400);
        compare(button.text, "Kopieren");
        verify(String(button.icon.source).endsWith("/doc.on.doc.svg"));
        TestControl.settle();
        verify(TestControl.clipboardEmpty);
    }

    // What a screen reader is told without the focus moving: a new result
    // once things come to rest, a result from the history, the copy and the
    // clearing; nothing when another program's copy survives the deadline.
    function test_announcements_data() {
        return [{
                "tag": "new password",
                "act": () => model.generate(),
                "said": /^Neues Passwort, (Schwach|Mittel|Gut|Stark), ca\. \d+ Bit$/
            }, {
                "tag": "new passphrase",
                "act": () => {
                    model.settings.mode = Lunotar.GeneratorMode.Passphrase;
                },
                "said": /^Neue Passphrase, (Schwach|Mittel|Gut|Stark), ca\. \d+ Bit$/
            }, {
                "tag": "from the history",
                "act": () => {
                    model.generate();
                    settle(historyRows()[1]);
                    mouseClick(historyRows()[1]);
                },
                "said": /^Passwort aus dem Verlauf, (Schwach|Mittel|Gut|Stark), ca\. \d+ Bit$/
            }, {
                "tag": "copy",
                "act": () => keySequence("Ctrl+Shift+C"),
                "said": /^Kopiert\. Die Zwischenablage wird in 30 Sekunden geleert\.$/
            }, {
                "tag": "clearing",
                "act": () => {
                    model.copyToClipboard();
                    TestControl.advance(30000);
                },
                "said": /^Zwischenablage geleert$/
            }];
    }

    function test_announcements(data) {
        const announcers = [findChild(view, "announcer"), findChild(view, "clipboardAnnouncer")];
        const said = () => announcers.map(announcer => announcer.lastMessage);
        // The first result's announcement is not this row's.
        wait(700);
        const before = said();
        data.act();
        tryVerify(() => said().some(message => data.said.test(message)), 3000, "announced: " + said() + " (before: " + before + ")");
    }

    function test_noClearingAnnouncedAfterAForeignCopy() {
        const announcer = findChild(view, "clipboardAnnouncer");
        model.copyToClipboard();
        TestControl.foreignCopy("aus einem anderen Programm");
        TestControl.advance(30000);
        wait(700);
        verify(!/geleert/.test(announcer.lastMessage), announcer.lastMessage);
    }

    // The slider dragged across many values: one announcement, of where it
    // stopped.
    function test_resultAnnouncedOnceAtRest() {
        const announcer = findChild(view, "announcer");
        wait(700);
        let heard = 0;
        const count = () => ++heard;
        announcer.lastMessageChanged.connect(count);
        for (let length = 11; length <= 20; ++length)
            model.settings.length = length;
        tryVerify(() => heard > 0, 3000);
        wait(700);
        announcer.lastMessageChanged.disconnect(count);
        compare(heard, 1);
    }

    // The result is a stop of the Tab order, read-only, named by the mode,
    // with its rating (and, where the screen reader cannot read the text
    // itself, the text) in its description; the window's shortcuts still
    // work there, and a selection copied there goes through the model.
    function test_resultFocused() {
        verify(resultText.activeFocusOnTab);
        compare(TestControl.accessibleRole(resultText), "EditableText");
        verify(TestControl.accessibleState(resultText, "readOnly"));
        compare(TestControl.accessibleName(resultText), "Passwort");
        const rating = model.strength.title + ", ca. " + Math.trunc(model.entropy) + " Bit";
        compare(TestControl.accessibleDescription(resultText), ScreenReader.readsTextContent ? rating : model.generated + ", " + rating);
        model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        compare(TestControl.accessibleName(resultText), "Passphrase");
        model.settings.mode = Lunotar.GeneratorMode.Password;

        resultText.forceActiveFocus(Qt.TabFocusReason);
        verify(findChild(resultText, "focusFrame").visible, "the focus shows");
        const before = model.generated;
        const entries = model.history.length;
        keySequence("Ctrl+R");
        verify(model.generated !== before, "Ctrl+R generates while the result has the focus");
        compare(model.history.length, entries + 1, "once");
        const copies = TestControl.clipboardWrites;
        keySequence("Ctrl+Shift+C");
        compare(TestControl.clipboardText, model.generated);
        compare(TestControl.clipboardWrites, copies + 1, "one copy");
        TestControl.advance(2000);

        // Shift and the arrow keys select, Ctrl+C copies with the hint.
        keyClick(Qt.Key_Home);
        keyClick(Qt.Key_Right, Qt.ShiftModifier);
        keyClick(Qt.Key_Right, Qt.ShiftModifier);
        keyClick(Qt.Key_Right, Qt.ShiftModifier);
        const selected = resultText.selectedPlainText;
        verify(selected.length > 0, "the keys selected something");
        verify(model.generated.startsWith(selected), selected);
        const writes = TestControl.clipboardWrites;
        TestControl.setSystemClipboardText("");
        keySequence(StandardKey.Copy); // qmllint disable unqualified
        compare(TestControl.clipboardWrites, writes + 1);
        compare(TestControl.clipboardText, selected);
        // Not the text item's own copy, which would bypass the hint and
        // the clearing.
        compare(TestControl.systemClipboardText(), "");
    }

    // A password breaks between any two characters: every line but the
    // last is full, whatever punctuation stands at its end.
    function test_passwordWrapsAnywhere() {
        const text = "ab!-cd-!".repeat(8);
        model.useFromHistory(text);
        settle(resultText);
        verify(resultText.lineCount > 1, "the test text wraps");
        let previousY = resultText.positionToRectangle(1).y;
        let perLine = -1;
        for (let i = 1; i < text.length; ++i) {
            const y = resultText.positionToRectangle(i + 1).y;
            if (y > previousY) {
                perLine = i;
                break;
            }
        }
        metrics.font = resultText.font;
        metrics.text = "W";
        compare(perLine, Math.floor(resultText.width / metrics.advanceWidth), "the first line is full");
    }

    function test_copyButtonKeepsItsWidth() {
        const button = findChild(view, "copyButton");
        settle(button);
        const width = button.width;
        model.copyToClipboard();
        compare(button.text, "Kopiert");
        settle(button);
        compare(button.width, width);
        TestControl.advance(2000);
    }

    // The text items below `item` (a button's label among its icon and
    // text).
    function texts(item: Item): list<Item> {
        let found = [];
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if ("truncated" in child)
                found.push(child);
            found = found.concat(texts(child));
        }
        return found;
    }

    // Both buttons show their whole texts, with either of the copy button's
    // two: the room for them is measured as the label lays them out, which
    // at a fractional scale (QT_SCALE_FACTOR 1.1 or 1.6, see CMakeLists.txt)
    // is a little wider than the font's plain advance.
    function test_buttonTextsWhole_data() {
        return [{
                "tag": "Neu erzeugen",
                "button": "generateButton",
                "copied": false
            }, {
                "tag": "Kopieren",
                "button": "copyButton",
                "copied": false
            }, {
                "tag": "Kopiert",
                "button": "copyButton",
                "copied": true
            }];
    }

    function test_buttonTextsWhole(data) {
        const button = findChild(view, data.button);
        if (data.copied)
            model.copyToClipboard();
        compare(button.text, data.tag);
        settle(button);
        const labels = texts(button.contentItem).filter(label => (label as Text)?.text === data.tag);
        compare(labels.length, 1, "the button's label");
        const label = labels[0] as Text;
        waitForItemPolished(label);
        verify(!label.truncated, data.tag + " cut at scale " + Screen.devicePixelRatio + ": " + label.width + " for " + label.implicitWidth);
        TestControl.advance(2000);
    }

    function test_historyHeading() {
        compare(TestControl.accessibleRole(control("Diese Sitzung")), "Heading");
    }

    function test_generateButton() {
        const button = findChild(view, "generateButton");
        settle(button);
        const before = model.generated;
        const entries = model.history.length;
        mouseClick(button);
        verify(model.generated !== before);
        compare(model.history.length, entries + 1);
        compare(resultText.shownText, model.generated);
        compare(Theme.withoutDirectionMarks(TestControl.accessibleText(resultText)), model.generated);
    }

    function test_markupShownVerbatim_data() {
        return [{
                "tag": "bold tag",
                "text": "<b>x</b>"
            }, {
                "tag": "image tag",
                "text": "<img src=\"qrc:/Lunotar/icons/lunotar.svg\">"
            }, {
                "tag": "entity",
                "text": "&amp;&lt;"
            }, {
                "tag": "markdown",
                "text": "*bold* _under_ \\n `code`"
            },];
    }

    function test_markupShownVerbatim(data) {
        model.useFromHistory(data.text);
        compare(resultText.shownText, data.text);
        // The document holds every character: nothing became formatting.
        compare(resultText.length, Theme.leftToRight(data.text).length);
        compare(Theme.withoutDirectionMarks(resultText.getText(0, resultText.length)), data.text);
    }

    // A right-to-left separator must not reorder the result on screen: the
    // characters stand left to right in the order the copy holds them.
    function test_mixedDirectionShownAsCopied() {
        view.width = 1400;
        model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        model.settings.wordCount = 3;
        model.settings.separator = "שלו";
        const generated = model.generated;
        verify(/שלו[0-9]{1,2}$/.test(generated), generated);
        const copy = findChild(view, "copyButton");
        settle(copy);
        mouseClick(copy);
        compare(TestControl.clipboardText, generated);
        compare(resultText.shownText, generated);
        compare(Theme.withoutDirectionMarks(TestControl.accessibleText(resultText)), generated);

        settle(resultText);
        compare(resultText.lineCount, 1);
        // Character i of the text is shown at document position i + 1.
        const xs = [];
        for (let i = 0; i <= generated.length; ++i)
            xs.push(resultText.positionToRectangle(i + 1).x);
        for (let i = 1; i < xs.length; ++i)
            verify(xs[i] > xs[i - 1], "character " + i + " of " + generated + " at " + xs[i] + ", the one before at " + xs[i - 1]);

        // The history row shows it in the same order.
        const label = historyRows()[0].contentItem.children[0];
        compare(Theme.withoutDirectionMarks(label.text), generated);
        compare(label.text, Theme.leftToRight(generated));
    }

    function test_markupInHistoryRows_data() {
        return [{
                "tag": "bold tag",
                "separator": "<b>"
            }, {
                "tag": "entity start",
                "separator": "&lt"
            }, {
                "tag": "markdown",
                "separator": "*_\\"
            },];
    }

    function test_markupInHistoryRows(data) {
        model.settings.mode = Lunotar.GeneratorMode.Passphrase;
        model.settings.separator = data.separator;
        verify(model.generated.includes(data.separator));
        const row = historyRows()[0];
        settle(row);
        const label = row.contentItem.children[0];
        compare(Theme.withoutDirectionMarks(label.text), model.generated);
        metrics.font = label.font;
        metrics.text = model.generated;
        // Interpreted markup would lose the tags and come out narrower.
        fuzzyCompare(label.implicitWidth, metrics.advanceWidth, 1);
    }

    function test_shrinksBeforeCutting() {
        metrics.font = Qt.font({
                "family": resultText.font.family,
                "weight": resultText.font.weight,
                "pixelSize": Theme.longResultPixelSize
            });
        metrics.text = "W";
        const perLine = Math.floor(resultText.width / metrics.advanceWidth);
        // One line more than three lines hold at the starting size.
        const text = "W".repeat(3 * perLine + 3);
        model.useFromHistory(text);
        compare(resultText.shownText, text);
        verify(resultText.font.pixelSize < Theme.longResultPixelSize, resultText.font.pixelSize);
        verify(resultText.font.pixelSize >= Math.ceil(Theme.longResultPixelSize * Theme.resultMinimumScale), resultText.font.pixelSize);
        verify(resultText.lineCount <= Theme.resultMaximumLines, resultText.lineCount);

        // A wider panel has room for the starting size again.
        view.width = 1400;
        settle(resultText);
        tryCompare(resultText.font, "pixelSize", Theme.longResultPixelSize);
        compare(resultText.shownText, text);
    }

    function test_refitsWhenTheFontChanges() {
        const largest = Theme.longResultPixelSize;
        metrics.font = Qt.font({
                "family": resultText.font.family,
                "weight": resultText.font.weight,
                "pixelSize": largest
            });
        metrics.text = "W";
        const fixedWidth = metrics.advanceWidth;
        // One character more than all lines but the last hold at the starting
        // size in the fixed-pitch font.
        const text = "W".repeat((Theme.resultMaximumLines - 1) * Math.floor(resultText.width / fixedWidth) + 1);
        model.useFromHistory(text);
        compare(resultText.font.pixelSize, largest);
        compare(resultText.shownText, text);

        // A proportional face draws W far wider: the same text has to shrink.
        const wide = Qt.font({
                "family": "DejaVu Sans",
                "weight": resultText.font.weight
            });
        metrics.font = Qt.font({
                "family": wide.family,
                "weight": wide.weight,
                "pixelSize": largest
            });
        verify(metrics.advanceWidth > 1.3 * fixedWidth, "DejaVu Sans is installed");
        // A copy: a font read from a property follows the property.
        const fixed = Qt.font({
                "family": resultText.baseFont.family,
                "weight": resultText.baseFont.weight
            });
        resultText.baseFont = wide;
        compare(resultText.font.family, "DejaVu Sans");
        verify(resultText.font.pixelSize < largest, resultText.font.pixelSize);
        verify(resultText.lineCount <= Theme.resultMaximumLines, resultText.lineCount);
        compare(resultText.shownText, text);

        resultText.baseFont = fixed;
        compare(resultText.font.pixelSize, largest);
    }

    function test_cutWhenEvenTheSmallestSizeIsTooLarge() {
        const text = "W".repeat(400);
        model.useFromHistory(text);
        compare(resultText.font.pixelSize, Math.ceil(Theme.longResultPixelSize * Theme.resultMinimumScale));
        verify(resultText.shownText.endsWith("…"));
        const kept = resultText.shownText.slice(0, -1);
        verify(kept.length > 0);
        verify(text.startsWith(kept));
        verify(resultText.lineCount <= Theme.resultMaximumLines, resultText.lineCount);
        // The cut keeps as much as fits: three full lines.
        compare(resultText.lineCount, Theme.resultMaximumLines);
        // The screen reader still gets the whole result.
        verify(TestControl.accessibleDescription(resultText).startsWith(text + ", "));
    }

    function test_resultIsSelectableNotEditable() {
        settle(resultText);
        const y = resultText.height / 2;
        mousePress(resultText, 2, y);
        mouseMove(resultText, resultText.width / 2, y);
        mouseMove(resultText, resultText.width - 2, y);
        mouseRelease(resultText, resultText.width - 2, y);
        verify(resultText.selectedPlainText.length > 0);
        verify(model.generated.includes(resultText.selectedPlainText));

        // A copied selection is as secret as the whole result: it goes through
        // the model's copy, with the password hint and the timed clearing,
        // but without the copy button's feedback.
        const writes = TestControl.clipboardWrites;
        TestControl.setSystemClipboardText("");
        keySequence(StandardKey.Copy); // qmllint disable unqualified
        compare(TestControl.clipboardText, resultText.selectedPlainText);
        compare(TestControl.clipboardWrites, writes + 1);
        compare(TestControl.systemClipboardText(), "");
        verify(!model.copied);
        TestControl.advance(30000);
        verify(TestControl.clipboardEmpty);
        const before = model.generated;
        keyClick(Qt.Key_X);
        keyClick(Qt.Key_Backspace);
        compare(resultText.shownText, before);
        compare(model.generated, before);
    }

    name: "ResultPanel"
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

    TextMetrics {
        id: metrics
    }
}
