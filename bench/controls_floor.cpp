// The floor of bench/compare's start-up: a Qt Quick Controls window as plain
// as a window like the program's can be, drawn the same way (software scene
// graph, Fusion, a menu bar with two menus, one label in the desktop's font).
// What the program costs above it is its own.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char* argv[]) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    const QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 760
    height: 636
    visible: true
    title: "Floor"

    menuBar: MenuBar {
        Menu {
            title: "&Datei"

            Action {
                text: "Beenden"
                shortcut: "Ctrl+Q"
            }
        }

        Menu {
            title: "&Hilfe"

            Action {
                text: "Über"
            }
        }
    }

    Label {
        anchors.centerIn: parent
        text: "Lunotar"
    }
}
)");
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
