pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtTest
import Lunotar
import Lunotar.ViewModel
import LunotarTest

ViewTestCase {
    id: testCase

    property Main window
    // Made by the window the first time it is asked for.
    readonly property Window about: window ? window.aboutWindow : null

    // Raising is not available on every platform plugin; where it is not, Qt
    // says so, and that is no fault of the window.
    function expectRaise() {
        if (Qt.platform.pluginName === "offscreen")
            ignoreWarning("This plugin does not support raise()");
    }

    function init() {
        failOnWarning(/.?/);
        TestControl.randomFails = false;
        window = createTemporaryObject(mainComponent, testCase);
        verify(window);
        tryCompare(window, "visible", true);
    }

    function cleanup() {
        TestControl.settle();
    }

    function test_mainWindow() {
        compare(window.objectName, "mainWindow");
        compare(window.title, "Lunotar");
        const content = findChild(window.contentItem, "contentView");
        verify(content);
        settle(content);
        // The limits are the content's; the menu bar sits above them.
        compare(window.minimumWidth, Theme.contentMinimumWidth);
        compare(window.minimumHeight, Theme.contentMinimumHeight + window.menuBar.height);
        // The window system tells the window its size a little later.
        tryCompare(content, "width", Theme.contentMinimumWidth);
        tryCompare(content, "height", Theme.contentMinimumHeight);
        compare(window.maximumWidth, 16777215);
        compare(window.maximumHeight, 16777215);
        // The About window is not made before it is asked for.
        compare(about, null);
        compare(findChild(window, "aboutWindow"), null);
    }

    // The menu bar's menu at that index opened once and closed again: its
    // entries are made when it first opens.
    function openOnce(index: int) {
        const menu = (window.menuBar as MenuBar).menuAt(index);
        menu.open();
        tryCompare(menu, "opened", true);
        menu.close();
        tryCompare(menu, "visible", false);
    }

    function test_menus() {
        const bar = window.menuBar as MenuBar;
        compare(bar.count, 2);
        const file = bar.menuAt(0);
        // "&" marks the mnemonic: Alt+D.
        compare(file.title, "&Datei");
        compare(file.count, 0);
        openOnce(0);
        // Schließen, a separator, Beenden; once, however often it opens.
        compare(file.count, 3);
        openOnce(0);
        compare(file.count, 3);
        compare(file.actionAt(0).text, "Schließen");
        compare(String(file.actionAt(0).shortcut), "Ctrl+W");
        compare(file.actionAt(2).text, "Beenden");
        compare(String(file.actionAt(2).shortcut), "Ctrl+Q");
        const help = bar.menuAt(1);
        openOnce(1);
        compare(help.title, "&Hilfe");
        compare(help.count, 1);
        compare(help.actionAt(0).text, "Über Lunotar");
    }

    // Entries show their shortcut the way German desktops write it.
    function test_menuShortcuts_data() {
        return [{
                "tag": "Schließen",
                "menu": 0,
                "index": 0,
                "shortcut": "Strg+W"
            }, {
                "tag": "Beenden",
                "menu": 0,
                "index": 2,
                "shortcut": "Strg+Q"
            }, {
                "tag": "Über Lunotar",
                "menu": 1,
                "index": 0,
                "shortcut": ""
            },];
    }

    function test_menuShortcuts(data) {
        const menu = window.menuBar.menuAt(data.menu);
        menu.open();
        const entry = menu.itemAt(data.index);
        tryCompare(entry, "visible", true);
        compare(entry.text, data.tag);
        const shortcut = findChild(entry, "shortcutText");
        compare(shortcut.text, data.shortcut);
        compare(shortcut.visible, data.shortcut !== "");
        if (data.shortcut !== "") {
            settle(entry);
            const text = itemWithText(entry, data.tag);
            verify(shortcut.mapToItem(entry, 0, 0).x > text.mapToItem(entry, 0, 0).x + text.width, "the shortcut stands right of the text");
        }
        menu.close();
        compare(Theme.shortcutText("Ctrl+Shift+C"), "Strg+Umschalt+C");
    }

    // The menus by keyboard alone: F10 and the mnemonics open them, the arrow
    // keys and Return choose, and the focus goes back to where it was.
    function test_menusByKeyboard_data() {
        return [{
                "tag": "F10",
                "key": Qt.Key_F10,
                "modifiers": Qt.NoModifier,
                "menu": 0
            }, {
                "tag": "Alt+D",
                "key": Qt.Key_D,
                "modifiers": Qt.AltModifier,
                "menu": 0
            }, {
                "tag": "Alt+H",
                "key": Qt.Key_H,
                "modifiers": Qt.AltModifier,
                "menu": 1
            }];
    }

    function test_menusByKeyboard(data) {
        // Window shortcuts need the window to be the active one.
        window.requestActivate();
        tryVerify(() => window.active);
        const content = findChild(window.contentItem, "contentView");
        settle(content);
        const before = itemWithText(content, "Kleinbuchstaben");
        before.forceActiveFocus(Qt.TabFocusReason);
        const menu = window.menuBar.menuAt(data.menu);
        TestControl.keyClickIn(window, data.key, data.modifiers);
        tryCompare(menu, "visible", true);
        verify(menu.activeFocus || window.activeFocusItem !== before, "the menu has the focus");
        TestControl.keyClickIn(window, Qt.Key_Escape, Qt.NoModifier);
        tryCompare(menu, "visible", false);
        tryVerify(() => before.activeFocus, 2000, "the focus is back on the check box");
    }

    // A menu opened with the mouse and closed with Escape leaves the menu
    // bar as it was: its title no longer highlighted, though the pointer
    // still rests on it, and the next click on a title opens that menu with
    // its title highlighted (the bar had stayed in the mode where a hovered
    // title opens its menu, so the click closed it again).
    function test_escapeAfterMouse_data() {
        return [{
                "tag": "Hilfe, then Datei",
                "first": 1,
                "next": 0
            }, {
                "tag": "Hilfe, then Hilfe",
                "first": 1,
                "next": 1
            }, {
                "tag": "Datei, then Hilfe",
                "first": 0,
                "next": 1
            }];
    }

    function test_escapeAfterMouse(data) {
        window.requestActivate();
        tryVerify(() => window.active);
        const content = findChild(window.contentItem, "contentView");
        settle(content);
        const before = itemWithText(content, "Kleinbuchstaben");
        before.forceActiveFocus(Qt.TabFocusReason);
        const bar = window.menuBar as MenuBar;
        settle(bar);
        // As on a desktop with a mouse: the offscreen platform has no hover.
        for (let i = 0; i < bar.count; ++i)
            (bar.itemAt(i) as MenuBarItem).hoverEnabled = true;
        const title = bar.itemAt(data.first) as MenuBarItem;
        mouseMove(title);
        mouseClick(title);
        tryCompare(title.menu, "visible", true);
        // Escape goes to the menu once it has the focus.
        tryVerify(() => window.activeFocusItem !== null, 3000, "the menu has the focus");
        TestControl.keyClickIn(window, Qt.Key_Escape, Qt.NoModifier);
        tryCompare(title.menu, "visible", false);
        verify(!title.highlighted, "the title is no longer highlighted");
        tryVerify(() => before.activeFocus, 2000, "the focus is back on the check box");

        const next = bar.itemAt(data.next) as MenuBarItem;
        mouseMove(next);
        mouseClick(next);
        tryCompare(next.menu, "visible", true);
        // Still open a moment later: the click did not close it again.
        wait(50);
        verify(next.menu.visible, "the menu stays open");
        verify(next.highlighted, "its title is highlighted while it is open");
        TestControl.keyClickIn(window, Qt.Key_Escape, Qt.NoModifier);
        tryCompare(next.menu, "visible", false);
    }

    function test_aboutByKeyboard() {
        const content = findChild(window.contentItem, "contentView");
        settle(content);
        const before = itemWithText(content, "Neu erzeugen");
        before.forceActiveFocus(Qt.TabFocusReason);
        expectRaise();
        TestControl.keyClickIn(window, Qt.Key_H, Qt.AltModifier);
        const help = window.menuBar.menuAt(1);
        tryCompare(help, "visible", true);
        TestControl.keyClickIn(window, Qt.Key_Down, Qt.NoModifier);
        TestControl.keyClickIn(window, Qt.Key_Return, Qt.NoModifier);
        tryVerify(() => about && about.visible);
        compare(about.transientParent, window);
        TestControl.keyClickIn(about, Qt.Key_Escape, Qt.NoModifier);
        tryCompare(about, "visible", false);
        // A window manager activates the main window again; the offscreen
        // platform of the tests leaves that to us.
        window.requestActivate();
        tryVerify(() => before.activeFocus, 2000, "the focus is back on Neu erzeugen");
    }

    // Every function of the window and of the About window, by keyboard
    // alone: Tab, the arrow keys, Space, Home/End, the shortcuts, the
    // mnemonics and Escape; no mouse event anywhere.
    function test_everythingByKeyboard() {
        window.requestActivate();
        tryVerify(() => window.active);
        const content = findChild(window.contentItem, "contentView");
        settle(content);
        const model = findChild(content, "generatorModel");
        const press = (key, modifiers) => TestControl.keyClickIn(window, key, modifiers || Qt.NoModifier);
        const focused = () => window.activeFocusItem;
        // The next stop whose accessible name starts with `name` (and whose
        // role is `role`, where given), as a screen reader user finds it.
        const tabTo = (name, role) => {
            for (let i = 0; i < 30; ++i) {
                press(Qt.Key_Tab);
                const item = focused();
                if (String(TestControl.accessibleName(item)).startsWith(name) && (!role || TestControl.accessibleRole(item) === role))
                    return item;
            }
            fail("Tab never reached " + name);
        };

        // The mode switch: Tab to it, the arrow keys choose.
        tabTo("Passwort", "RadioButton");
        press(Qt.Key_Right);
        compare(model.settings.mode, Lunotar.GeneratorMode.Passphrase);
        // The passphrase settings: the slider's end, the separator typed.
        tabTo("Wörter");
        press(Qt.Key_End);
        compare(model.settings.wordCount, 8);
        tabTo("Trennzeichen");
        press(Qt.Key_A, Qt.ControlModifier);
        press(Qt.Key_Plus);
        compare(model.settings.separator, "+");
        tabTo("Zahl anhängen");
        press(Qt.Key_Space);
        compare(model.settings.appendNumber, false);
        // Back to the password settings.
        tabTo("Passphrase", "RadioButton");
        press(Qt.Key_Left);
        compare(model.settings.mode, Lunotar.GeneratorMode.Password);
        tabTo("Länge");
        press(Qt.Key_Home);
        compare(model.settings.length, 8);
        tabTo("Zahlen");
        press(Qt.Key_Space);
        compare(model.settings.numbers, false);
        // The result: selected with the keys, copied through the model.
        const result = tabTo("Passwort", "EditableText");
        compare(result.objectName, "resultText");
        press(Qt.Key_Home);
        press(Qt.Key_End, Qt.ShiftModifier);
        press(Qt.Key_C, Qt.ControlModifier);
        compare(TestControl.clipboardText, model.generated);
        // The buttons and the shortcuts.
        const before = model.generated;
        tabTo("Neu erzeugen");
        press(Qt.Key_Space);
        verify(model.generated !== before);
        tabTo("Kopieren");
        press(Qt.Key_Space);
        verify(model.copied);
        press(Qt.Key_R, Qt.ControlModifier);
        press(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier);
        compare(TestControl.clipboardText, model.generated);
        // A history row takes its entry back.
        const second = model.history[1];
        tabTo("Verlauf, 2 von");
        press(Qt.Key_Space);
        compare(model.generated, second);

        // The About window by the Help menu's mnemonic, closed by Escape;
        // the focus comes back to the row.
        const row = focused();
        expectRaise();
        press(Qt.Key_H, Qt.AltModifier);
        tryCompare(window.menuBar.menuAt(1), "visible", true);
        press(Qt.Key_Return);
        tryVerify(() => about && about.visible);
        TestControl.keyClickIn(about, Qt.Key_Escape, Qt.NoModifier);
        tryCompare(about, "visible", false);
        // The offscreen platform does not hand the activation back by itself.
        window.requestActivate();
        tryVerify(() => window.active);
        tryVerify(() => row.activeFocus, 2000, "the focus is back on the row");
        // The File menu by F10: its first entry has the focus.
        press(Qt.Key_F10);
        const file = window.menuBar.menuAt(0);
        tryCompare(file, "visible", true);
        compare(file.currentIndex, 0);
        compare(file.itemAt(0).text, "Schließen");
        press(Qt.Key_Escape);
        tryCompare(file, "visible", false);
        TestControl.settle();
    }

    // Ctrl+W closes the main window as its window controls do: by a close
    // event, which the program's lifetime rules see, not by hiding it.
    function test_ctrlWClosesMainWindow() {
        window.requestActivate();
        tryVerify(() => window.active);
        closingSpy.target = window;
        TestControl.keyClickIn(window, Qt.Key_W, Qt.ControlModifier);
        tryCompare(window, "visible", false);
        compare(closingSpy.count, 1);
    }

    function test_keyClosesAbout_data() {
        return [{
                "tag": "Escape",
                "key": Qt.Key_Escape,
                "modifiers": Qt.NoModifier
            }, {
                "tag": "Ctrl+W",
                "key": Qt.Key_W,
                "modifiers": Qt.ControlModifier
            }];
    }

    function test_keyClosesAbout(data) {
        expectRaise();
        window.showAbout();
        tryCompare(about, "visible", true);
        TestControl.keyClickIn(about, Qt.Key_Return);
        verify(about.visible);
        TestControl.keyClickIn(about, data.key, data.modifiers);
        tryCompare(about, "visible", false);
        verify(window.visible);
        // It opens again as before.
        expectRaise();
        window.showAbout();
        tryCompare(about, "visible", true);
    }

    function test_aboutWindow() {
        openOnce(1);
        const entry = (window.menuBar as MenuBar).menuAt(1).actionAt(0);
        expectRaise();
        entry.trigger();
        tryCompare(about, "visible", true);
        compare(about.title, "Über Lunotar");
        compare(about.width, Theme.aboutWidth);
        compare(about.height, Theme.aboutHeight);
        // Not resizable: the limits are the size.
        compare(about.minimumWidth, Theme.aboutWidth);
        compare(about.maximumWidth, Theme.aboutWidth);
        compare(about.minimumHeight, Theme.aboutHeight);
        compare(about.maximumHeight, Theme.aboutHeight);

        // Choosing the entry again shows the same window, not a second one.
        about.close();
        verify(!about.visible);
        expectRaise();
        entry.trigger();
        expectRaise();
        entry.trigger();
        tryCompare(about, "visible", true);
        compare(findChild(window, "aboutWindow"), about);
        compare(TestControl.visibleWindows("Über Lunotar"), 1);
        compare(TestControl.visibleWindows("Lunotar"), 1);
    }

    function test_aboutContent_data() {
        return [{
                "tag": "name",
                "text": "Lunotar"
            }, {
                "tag": "version",
                "text": "Version " + Qt.application.version
            }, {
                "tag": "headline",
                "text": "Sichere Passwörter. Lokal geschmiedet."
            }, {
                "tag": "statement",
                "text": "Keine Cloud, keine Konten, keine Passwortspeicherung."
            },];
    }

    function test_aboutContent(data) {
        expectRaise();
        window.showAbout();
        tryCompare(about, "visible", true);
        const label = itemWithText(about.contentItem, data.text);
        verify(label, data.text);
        settle(label);
        // Inside the inset and centred.
        const box = label.mapToItem(about.contentItem, 0, 0);
        verify(box.x >= Theme.aboutInset && box.x + label.width <= Theme.aboutWidth - Theme.aboutInset, data.tag + " at " + box.x);
        fuzzyCompare(box.x + label.width / 2, Theme.aboutWidth / 2, 1);
        verify(!label.truncated);
    }

    // The window shows the application's version, whatever it is set to.
    function test_aboutVersionFollowsTheApplication() {
        const version = Qt.application.version;
        verify(/^[0-9]+(\.[0-9]+)+$/.test(version), version);
        expectRaise();
        window.showAbout();
        tryCompare(about, "visible", true);
        const label = findChild(about.contentItem, "aboutVersion");
        compare(label.text, "Version " + version);
        Qt.application.version = "7.3.1";
        compare(label.text, "Version 7.3.1");
        Qt.application.version = version;
        compare(label.text, "Version " + version);
    }

    function test_aboutIcon() {
        expectRaise();
        window.showAbout();
        tryCompare(about, "visible", true);
        const icon = findChild(about.contentItem, "aboutIcon");
        settle(icon);
        compare(icon.status, Image.Ready);
        compare(icon.width, Theme.aboutIconSize);
        compare(icon.height, Theme.aboutIconSize);
        // Centred as the user sees it, in the window's coordinates; Qt 6.8
        // places the pane's content one polish later than 6.4.
        tryVerify(() => Math.abs(icon.mapToItem(null, Theme.aboutIconSize / 2, 0).x - about.width / 2) <= 1, 5000, "the icon is centred in the About window");
    }

    function test_symbols_data() {
        return Array.from(["key.horizontal.fill", "shield", "shield.slash", "shield.lefthalf.filled", "checkmark.shield.fill", "sparkles", "arrow.clockwise", "doc.on.doc", "checkmark", "arrow.up.left", "lock.shield", "lunotar"], name => ({
                        "tag": name,
                        "name": name
                    }));
    }

    // Every symbol the views name is in the binary and renders.
    function test_symbols(data) {
        const image = createTemporaryObject(imageComponent, testCase, {
                "source": Theme.symbol(data.name)
            });
        tryCompare(image, "status", Image.Ready);
        verify(image.implicitWidth > 0 && image.implicitHeight > 0);
    }

    name: "Main"
    when: windowShown

    SignalSpy {
        id: closingSpy

        signalName: "closing"
    }

    Component {
        id: mainComponent

        Main {
            services: TestControl.services
        }
    }

    Component {
        id: imageComponent

        Image {
        }
    }
}
