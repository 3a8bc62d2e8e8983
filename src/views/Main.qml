pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lunotar
import Lunotar.ViewModel

// The main window and its menus; it opens the About window (AboutWindow).
ApplicationWindow {
    id: window

    // From the program that shows the window, for the model of its content.
    required property AppServices services

    // Made the first time it is asked for; most runs never open it.
    property Window aboutWindow: null
    // The control the keyboard focus was on before a menu took it; it gets
    // the focus back when the menu or the About window is done.
    property Item focusBeforeMenu: null
    // The title whose highlight closeMenuByKey took back while the menu bar
    // still holds it as its current one (Qt 6.8 and later).
    property MenuBarItem releasedTitle: null

    function rememberFocus() {
        const item = window.activeFocusItem;
        if (item && !window.inMenus(item))
            window.focusBeforeMenu = item;
    }

    function inMenus(item: Item): bool {
        for (let up = item; up; up = up.parent) {
            if (up === menus || up instanceof MenuItem || up instanceof MenuBarItem)
                return true;
        }
        return false;
    }

    // An open menu has its first entry chosen, so that the arrow keys and a
    // screen reader start there: Qt Quick opens a menu from F10 or a
    // mnemonic with none, and a screen reader then hears nothing. (Whether a
    // mouse opened it cannot be told reliably: the pointer may rest over the
    // menu bar.) Under GNOME's platform theme the menu drops the choice right
    // after it opened, so it is made again then.
    function focusFirstEntry(menu: Menu) {
        menu.currentIndex = 0;
        // Qt 6.4's qmllint takes Qt.callLater for a property that may not be
        // a method; the directive names no category, so that every version
        // of qmllint accepts it.
        Qt.callLater(window.focusFirstEntryAgain, menu); // qmllint disable
    }

    // The first entry chosen again once the events of the opening are done.
    function focusFirstEntryAgain(menu: Menu) {
        if (menu.opened && menu.currentIndex < 0)
            menu.currentIndex = 0;
    }

    // The title of a menu of the menu bar, or null.
    function titleOf(menu: Menu): MenuBarItem {
        for (let i = 0; i < menus.count; ++i) {
            const item = menus.itemAt(i) as MenuBarItem;
            if (item && item.menu === menu)
                return item;
        }
        return null;
    }

    // The menu bar keeps the title of a menu that closes under the pointer
    // as its current one: right when a click on the open menu's title
    // closes it, wrong for Escape, after which the title stayed highlighted.
    // Qt 6.4's bar also stays in the mode where the next title the pointer
    // touches opens its menu (and a click on that title then closes it
    // again, so the click was lost); it lets go of a title that is
    // disabled, so the title is disabled while its menu closes by key.
    // Qt 6.8 and later leave that mode, but keep a title under the pointer
    // highlighted whether it is disabled or not: its highlight is taken
    // back here, and given back when its menu opens again from the bar,
    // which then takes the title as already current.
    function closeMenuByKey(menu: Menu) {
        const title = window.titleOf(menu);
        if (title)
            title.enabled = false;
        menu.close();
        if (!title)
            return;
        title.enabled = true;
        if (title.highlighted) {
            title.highlighted = false;
            window.releasedTitle = title;
        }
    }

    // A menu that opens from the title whose highlight closeMenuByKey took
    // back shows its title highlighted again.
    function highlightReleasedTitle(menu: Menu) {
        const title = window.releasedTitle;
        window.releasedTitle = null;
        if (title && title.menu === menu)
            title.highlighted = true;
    }

    function restoreFocus() {
        window.focusBeforeMenu?.forceActiveFocus(Qt.OtherFocusReason);
    }

    // F10 opens the first menu, as in GTK and KDE programs.
    function openMenuBar() {
        window.rememberFocus();
        const first = menus.itemAt(0) as MenuBarItem;
        first?.triggered();
        // Also here: under GNOME's platform theme the menu opens without
        // its entry chosen, whatever its opened handler did.
        if (first?.menu)
            window.focusFirstEntry(first.menu);
    }

    // Ctrl+W closes the window it is pressed in. Qt 6.8 also hands the main
    // window's shortcuts to the About window (a window counts as active
    // while a dialog of it has the focus), so the focus decides here.
    function closeFrontWindow() {
        const about = window.aboutWindow;
        if (about && about.visible && about.contentItem.activeFocus)
            about.close();
        else
            window.close();
    }

    function showAbout() {
        // One About window: choosing the entry again brings it to the front.
        if (!window.aboutWindow)
            window.aboutWindow = aboutComponent.createObject(window);
        window.aboutWindow.show();
        window.aboutWindow.raise();
        window.aboutWindow.requestActivate();
    }

    // A menu of the menu bar: entries with their shortcuts, the focus kept
    // for the control the user was on, the first entry chosen on opening.
    component WindowMenu: Menu {
        id: menu

        // Made into entries the first time the menu opens: until then its
        // items would be made and laid out with the window, unseen. The
        // actions exist from the start, so that their shortcuts work before.
        property list<QtObject> entries

        function makeEntries() {
            if (menu.count > 0)
                return;
            for (let i = 0; i < menu.entries.length; ++i) {
                const entry = menu.entries[i];
                if (entry instanceof Action)
                    menu.addAction(entry);
                else
                    menu.addItem(entry);
            }
        }

        // An explicit Component: Qt 6.4 does not wrap an object assigned
        // to a component property inside an inline component.
        delegate: Component {
            ShortcutMenuItem {}
        }
        onAboutToShow: {
            menu.makeEntries();
            window.highlightReleasedTitle(menu);
            window.rememberFocus();
        }
        onOpened: window.focusFirstEntry(menu)
        onClosed: window.restoreFocus()
        // Escape is handled below, not by the menu's own close.
        closePolicy: Popup.CloseOnPressOutside

        Shortcut {
            sequence: "Escape"
            context: Qt.WindowShortcut
            enabled: menu.opened
            onActivated: window.closeMenuByKey(menu)
        }
    }

    objectName: "mainWindow"
    title: "Lunotar"
    visible: true
    // The limits are the content's: the menu bar comes on top of them.
    minimumWidth: Theme.contentMinimumWidth
    minimumHeight: Theme.contentMinimumHeight + (menuBar ? menuBar.implicitHeight : 0)
    // Opens at the smallest size; an initial size, not a binding, so that
    // the user's resizing sticks.
    Component.onCompleted: {
        width = minimumWidth;
        height = minimumHeight;
    }

    Shortcut {
        sequence: "F10"
        context: Qt.WindowShortcut
        onActivated: window.openMenuBar()
    }

    menuBar: MenuBar {
        id: menus

        delegate: MenuBarItem {
            id: barItem

            // The "&" of the mnemonic is for the eye; a screen reader says
            // the word.
            Accessible.name: barItem.text.replace("&", "")
        }

        // "&" marks the mnemonic: Alt+D and Alt+H open the menus, and the
        // letter is underlined.
        WindowMenu {
            objectName: "fileMenu"
            title: "&Datei"

            entries: [
                // The window's own close, as the window controls do it; the
                // program goes on until a pending clear of the clipboard is done.
                Action {
                    text: "Schließen"
                    shortcut: "Ctrl+W"
                    onTriggered: window.closeFrontWindow()
                },
                MenuSeparator {},
                Action {
                    text: "Beenden"
                    shortcut: "Ctrl+Q"
                    onTriggered: Qt.quit()
                }
            ]
        }

        WindowMenu {
            title: "&Hilfe"
            entries: [
                Action {
                    text: "Über Lunotar"
                    onTriggered: window.showAbout()
                }
            ]
        }
    }

    ContentView {
        objectName: "contentView"
        anchors.fill: parent
        services: window.services
    }

    Component {
        id: aboutComponent

        AboutWindow {
            id: aboutDialog

            // A dialog of the main window (WM_TRANSIENT_FOR): window managers
            // place it over that one and keep it in front.
            transientParent: window
            // The focus goes back to the control the user was on.
            onVisibleChanged: {
                if (!aboutDialog.visible)
                    window.restoreFocus();
            }
        }
    }
}
