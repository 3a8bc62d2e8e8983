#!/usr/bin/env python3
"""The window under the GTK theme on Wayland (weston), where GTK reads the
desktop's settings through GSettings and dconf: the Landlock layer from the
first line leaves dconf its one-byte change flag in the runtime directory
(without it, dconf says "dconf will not work properly" at every read), and
still refuses every other write (the test build's probe).

The flag exists as on a desktop, where dconf's service has long made it:
gsettings reads once in the session before the program starts. Skipped
(exit status 77) where weston, gsettings or Qt's GTK theme are missing.
"""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import poll, wlsession  # noqa: E402

GTK_THEME_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so"
PROBE_PREFIX = "lockdown probe: write-open "
DCONF_FAILURE = "dconf will not work properly"


class GtkThemeOnWayland(harness.TestCase):

    def setUp(self):
        for tool in ("weston", "gsettings"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} missing")
        if not os.path.exists(GTK_THEME_PLUGIN):
            self.skipTest("Qt's GTK theme (qt6-gtk-platformtheme) missing")

    def test_dconf_keeps_its_flag(self):
        with wlsession.Session("weston") as session:
            session.start_accessibility()
            env = session.client_env({"QT_QPA_PLATFORMTHEME": "gtk3"})
            session.processes.run(["gsettings", "get", "org.gnome.desktop.interface",
                                   "gtk-theme"], env=env, check=True)
            flag = os.path.join(env["XDG_RUNTIME_DIR"], "dconf", "user")
            self.assertTrue(os.path.exists(flag), "gsettings left no dconf flag")
            app = session.spawn([os.path.realpath(harness.options.testapp)], env=env,
                                name="lunotar_testapp")

            def said():
                return session.processes.log_text(app)
            probe = poll(lambda: next((line for line in said().splitlines()
                                       if line.startswith(PROBE_PREFIX)), None), 60)
            print(f"{probe}", flush=True)
            self.assertIsNotNone(probe, f"no lock-down: {said()[-800:]}")
            self.assertTrue(probe.startswith(PROBE_PREFIX + "EACCES"), probe)
            self.assertNotIn(DCONF_FAILURE, said())
            self.assertIsNone(app.poll(), "the program ended")
            session.stop(app)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--testapp", required=True)
    harness.main(parser, skip_status=77)
