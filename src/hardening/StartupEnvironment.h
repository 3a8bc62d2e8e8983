#pragma once

#include <QByteArray>

namespace lunotar {

// What the process settles before the QGuiApplication exists.

// libdbus, asked for the session bus where there is none, starts one of its
// own ("dbus-launch --autolaunch"): a bus daemon that outlives the program
// and writes its address into the home directory. Qt asks for it at the
// first accessibility query. Where no session bus can be found, this points
// libdbus at an address it cannot use, so that it fails instead.
void keepFromStartingSessionBus();

// Creating the QGuiApplication ends the process with an abort and an English
// hint about reinstalling when no platform plugin can connect (no X server
// and no Wayland compositor reachable). While a GuiStartGuard lives, that
// failure instead says in German what is missing and exits with status 1;
// the other messages of the start are held back and passed on once it
// succeeded.
class GuiStartGuard {
public:
    GuiStartGuard();
    ~GuiStartGuard();

    GuiStartGuard(const GuiStartGuard&) = delete;
    GuiStartGuard& operator=(const GuiStartGuard&) = delete;
};

// Qt's GTK platform theme (qt6-gtk-platformtheme, which GNOME sessions use)
// sets GTK up while the application object is made, and GTK 3 opens GLX
// there to choose its visuals (unless a GTK program before it on the display
// left its choice on the root window): Mesa's libGL, libLLVM and a DRI
// driver, about 48 MiB, in a program whose windows are drawn in software. While a
// GtkGlSuppression lives, GDK_GL=disable tells GTK to leave GL alone (it reads
// the variable once, while it starts); afterwards the variable is as it was,
// set or unset, so that no program started from here inherits it.
class GtkGlSuppression {
public:
    GtkGlSuppression();
    ~GtkGlSuppression();

    GtkGlSuppression(const GtkGlSuppression&) = delete;
    GtkGlSuppression& operator=(const GtkGlSuppression&) = delete;

private:
    bool wasSet_;
    QByteArray previous_;
};

// Qt loads its SVG image plugin at run time, and Debian 13 ships it apart
// from the SVG library (qt6-svg-plugins). Without it every icon of the
// window stays empty and Qt only says "Unsupported image format" for each;
// this says once, in German, what is missing and which package brings it.
void reportMissingImagePlugins();

} // namespace lunotar
