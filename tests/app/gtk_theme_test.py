#!/usr/bin/env python3
"""The program under Qt's GTK platform theme, as GNOME sessions start it.

GTK 3 opens GLX while it sets itself up, unless an earlier GTK program on
the display left the visuals it chose on the root window: that maps Mesa (its
GL library, libLLVM and a DRI driver) into a program that never draws with
GL. The start
must leave Mesa out, still take its palette from GTK, and leave the
environment of the programs it starts as it found it.
"""

import argparse
import glob
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

# Parts of Mesa's GL and Vulkan stacks. The GLVND dispatch libraries
# (libGLX.so.0, libEGL.so.1, libGLdispatch) are not among them: libQt6Gui
# links them, and they stay empty until a context is asked for.
MESA_PARTS = ("libLLVM", "/dri/", "_dri.so", "libGLX_mesa", "libEGL_mesa", "libglapi",
              "libgallium", "libvulkan", "libgbm")
THEME_PARTS = ("libqgtk3.so", "libgtk-3.so")
# Window colour lightness (0-255) of GTK's Adwaita and its dark variant.
LIGHT_FROM = 160
DARK_BELOW = 100


def theme_installed():
    return bool(glob.glob("/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"))


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return sorted({line.split(None, 5)[5].strip() for line in maps
                       if len(line.split(None, 5)) == 6})


class GtkThemeTest(harness.TestCase):

    def setUp(self):
        if not theme_installed():
            self.skipTest("qt6-gtk-platformtheme is not installed")

    def test_no_mesa_in_the_program_under_the_gtk_theme(self):
        desktop = self.start_desktop(accessibility=False)
        # GTK keeps the visuals it chose with GLX on the root window, and a
        # later GTK program takes them from there without GLX: as the first
        # GTK program of a session, this one has none to take.
        desktop.run([harness.require("xprop"), "-root", "-remove", "GDK_VISUALS"], check=True)
        env = desktop.program_env(QT_QPA_PLATFORMTHEME="gtk3", QT_QPA_PLATFORM="xcb")
        app, _ = desktop.start_program(harness.options.app, env=env)
        files = mapped_files(app.pid)
        for part in THEME_PARTS:
            self.assertTrue(any(part in name for name in files),
                            f"{part} is not mapped: the GTK theme did not load")
        mesa = [name for name in files if any(part in name for part in MESA_PARTS)]
        self.assertEqual(mesa, [], "Mesa mapped under the GTK theme")
        self.processes.stop(app)

    def reported(self, desktop, **extra):
        env = desktop.program_env(QT_QPA_PLATFORMTHEME="gtk3", QT_QPA_PLATFORM="xcb")
        for name, value in extra.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        result = desktop.run([harness.options.probe], env=env, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = dict(line.split(" ", 1) for line in result.stdout.splitlines() if " " in line)
        self.assertIn("child-gdk-gl", lines, result.stdout)
        return lines

    def test_started_programs_get_the_environment_as_it_was(self):
        desktop = self.start_desktop(accessibility=False)
        # (GDK_GL at the start, what a program started later sees)
        for before, seen in ((None, "<unset>"), ("", ""), ("gles", "gles")):
            with self.subTest(GDK_GL=before):
                self.assertEqual(self.reported(desktop, GDK_GL=before)["child-gdk-gl"], seen)

    def test_palette_still_comes_from_gtk(self):
        desktop = self.start_desktop(accessibility=False)
        light = int(self.reported(desktop, GTK_THEME="Adwaita")["palette-window-lightness"])
        dark = int(self.reported(desktop, GTK_THEME="Adwaita:dark")["palette-window-lightness"])
        self.assertGreaterEqual(light, LIGHT_FROM)
        self.assertLess(dark, DARK_BELOW)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    harness.main(parser, skip_status=77)
