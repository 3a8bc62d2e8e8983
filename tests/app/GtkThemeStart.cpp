// The whole program as its main starts it; once the first frame is drawn it
// reports on stdout what the GTK theme test checks and quits:
//   palette-window-lightness N   the window colour of the application palette
//   child-gdk-gl VALUE|<unset>   GDK_GL as a program started from here gets it
#include "app/RunLunotar.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[]) {
    lunotar::RunOptions options;
    options.afterFirstFrame = [] {
        const int lightness = QGuiApplication::palette().color(QPalette::Window).lightness();
        std::printf("palette-window-lightness %d\n", lightness);
        QProcess child;
        // The environment a started program inherits is the process's own,
        // as QProcess passes it on by default.
        child.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf %s \"${GDK_GL-<unset>}\"")});
        const bool ran = child.waitForFinished(30000) && child.exitCode() == 0;
        std::printf("child-gdk-gl %s\n",
                    ran ? child.readAllStandardOutput().constData() : "<failed>");
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    return lunotar::runLunotar(argc, argv, options);
}
