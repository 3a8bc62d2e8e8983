#!/usr/bin/env python3
"""How the real program starts where parts of a desktop session are missing:
- no display: a German message and exit status 1, no abort;
- no session bus: it starts no program (libdbus would autolaunch a bus
  daemon that outlives it), and it runs and quits normally;
- SIGTERM at 40 moments of start-up and use: it ends, by its handler
  (status 0) or, before that is installed, by the signal itself, never by
  a crash; within a generous wait that measures nothing.
"""

import argparse
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import find_in_group, require  # noqa: E402

NO_DISPLAY_MESSAGE = ("Lunotar braucht eine grafische Sitzung (X11 oder Wayland), aber es wurde "
                      "keine gefunden.")
NO_DISPLAY_CASES = {
    "DISPLAY unset": {},
    "DISPLAY=:999": {"DISPLAY": ":999"},
    "Wayland without compositor": {"QT_QPA_PLATFORM": "wayland",
                                   "WAYLAND_DISPLAY": "wayland-nothing"},
}


def program():
    return os.path.realpath(harness.options.program)


def without_session(**extra):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


class StartEnvironment(harness.TestCase):

    def test_no_display(self):
        for case, settings in NO_DISPLAY_CASES.items():
            with self.subTest(case):
                result = self.processes.run([program()], env=without_session(**settings),
                                            timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertIn(NO_DISPLAY_MESSAGE, result.stderr.splitlines())
                self.assertNotIn("Reinstalling", result.stderr, "Qt's English hint is shown")

    def test_offscreen_platform(self):
        """The check changes nothing where a platform does connect."""
        app = self.processes.spawn([program()], env=without_session(QT_QPA_PLATFORM="offscreen"))
        time.sleep(2)
        app.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(10), 0)

    def test_no_session_bus(self):
        desktop = self.start_desktop(bus=False, accessibility=False)
        env = dict(desktop.env)
        del env["DBUS_SESSION_BUS_ADDRESS"]
        trace = os.path.join(desktop.home, "trace")
        tracer = self.processes.spawn([require("strace"), "-f", "-qq", "-o", trace,
                                       "-e", "trace=execve", program()], env=env,
                                      name="strace-lunotar")
        pid = find_in_group(tracer.pid, os.path.basename(program()), 30)
        window = desktop.display.find_window(pid=pid, timeout=60)
        # The first accessibility query, which asks for the bus, comes with
        # the menus; a key press makes sure the window has been used.
        desktop.display.press(window, "ctrl+r")
        time.sleep(1)
        desktop.display.press(window, "ctrl+q")
        self.assertEqual(desktop.wait_exit(tracer, 20), 0, "did not end on Ctrl+Q")
        with open(trace, encoding="utf-8", errors="replace") as file:
            started = [line for line in file if "execve(" in line]
        self.assertEqual(len(started), 1, f"programs started: {started[1:4]}")
        self.assertFalse(os.path.exists(os.path.join(desktop.home, ".dbus")),
                         "~/.dbus was written")

    def test_sigterm_at_40_moments(self):
        desktop = self.start_desktop(bus=False, accessibility=False)
        by_handler = by_signal = 0
        for i in range(40):
            moment = i * 0.05 if i < 20 else 1 + (i - 20) * 0.05
            with self.subTest(f"SIGTERM after {moment:.2f} s"):
                app = self.processes.spawn([program()], env=desktop.env)
                keys = None
                # From one second on, the program is in use: keys go to it
                # while the signal comes (if its window is there yet).
                if i >= 20:
                    time.sleep(1)
                    windows = desktop.display.windows(pid=app.pid)
                    if windows:
                        keys = threading.Thread(target=desktop.display.press,
                                                args=(windows[0], "ctrl+r ctrl+shift+c ctrl+r"))
                        keys.start()
                    time.sleep(moment - 1)
                else:
                    time.sleep(moment)
                app.send_signal(signal.SIGTERM)
                try:
                    status = app.wait(10)
                except subprocess.TimeoutExpired:
                    status = "still running 10 s after SIGTERM"
                if keys is not None:
                    keys.join()
                self.processes.stop(app)
                self.assertIn(status, (0, -signal.SIGTERM),
                              "0, or the signal itself before the handler, expected")
                by_handler += status == 0
                by_signal += status == -signal.SIGTERM
        print(f"SIGTERM: {by_handler} moments quit through the handler, {by_signal} came "
              "before it was installed", flush=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    harness.main(parser)
