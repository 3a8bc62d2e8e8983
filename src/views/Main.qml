pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lunotar
import Lunotar.ViewModel

// The main window, its menus and the About window.
ApplicationWindow {
    id: window

    // From the program that shows the window, for the model of its content.
    required property AppServices services

    // Made the first time it is asked for; most runs never open it.
    property Window aboutWindow: null

    function showAbout() {
        // One About window: choosing the entry again brings it to the front.
        if (!window.aboutWindow)
            window.aboutWindow = aboutComponent.createObject(window);
        window.aboutWindow.show();
        window.aboutWindow.raise();
        window.aboutWindow.requestActivate();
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

    menuBar: MenuBar {
        Menu {
            objectName: "fileMenu"
            title: "Datei"
            delegate: ShortcutMenuItem {}

            Action {
                text: "Beenden"
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }

        Menu {
            title: "Hilfe"
            delegate: ShortcutMenuItem {}

            Action {
                text: "Über Lunotar"
                onTriggered: window.showAbout()
            }
        }
    }

    ContentView {
        objectName: "contentView"
        anchors.fill: parent
        services: window.services
    }

    Component {
        id: aboutComponent

        Window {
            id: aboutDialog

            objectName: "aboutWindow"
            title: "Über Lunotar"
            width: about.implicitWidth
            height: about.implicitHeight
            minimumWidth: width
            maximumWidth: width
            minimumHeight: height
            maximumHeight: height
            color: about.palette.window

            // As dialogs on the desktop: Escape closes it.
            Shortcut {
                sequence: "Escape"
                context: Qt.WindowShortcut
                onActivated: aboutDialog.close()
            }

            AboutView {
                id: about

                anchors.fill: parent
            }
        }
    }
}
