#!/usr/bin/env python3
"""The window in GNOME Shell (nested, Wayland) with xdg-desktop-portal and its
GNOME backend, the dark scheme chosen: the window turns non-dumpable after
start-up, yet the portal answers every Settings read of it (Qt 6.8's theme
and its Adwaita title bars read the colour scheme and button layout there),
so the title bar keeps its close button and follows the dark scheme.

The portal refuses a non-dumpable caller because it cannot open
/proc/PID/root. Here all runs as root; the session bus, and so the portal
it starts, and the program run without CAP_SYS_PTRACE, which makes that
check what it is between two processes of one ordinary user.
Qt 6.4 asks no portal at all: there the case is skipped (exit status 77).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import find_in_group, group_members, poll, require  # noqa: E402
from harness.wlsession import GNOME_SHELL_START, SYSTEM_BUS_CONFIG, display_options  # noqa: E402

TOOLS = ("gnome-shell", "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome",
         "dbus-monitor", "gsettings", "unshare", "setpriv")
ADWAITA_DECORATION = "/usr/lib/x86_64-linux-gnu/qt6/plugins/wayland-decoration-client/libadwaita.so"
WAYLAND_NAME = "wl-lunotar"
BUTTON_LAYOUT = "appmenu:minimize,maximize,close"
# The portal's rights and the program's: those of an ordinary user's
# processes towards each other.
WITHOUT_PTRACE = ("sys_ptrace",)
PORTALS_CONF = "[preferred]\ndefault=gnome;gtk\n"
# Qt's Adwaita decoration says what it took from the portal.
DECORATION_DEBUG = "qt.qpa.qwaylandadwaitadecoration.debug=true"


class GnomePortal(harness.TestCase):

    def setUp(self):
        for tool in TOOLS:
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} missing")
        if not os.path.exists(ADWAITA_DECORATION):
            self.skipTest("no Adwaita title bars in this Qt (6.4 asks no portal)")

    def start_session(self):
        """Xvfb, a system bus for GNOME Shell, a session bus without
        CAP_SYS_PTRACE with the dark scheme set, GNOME Shell on it (nested, or
        headless from 50), and
        dbus-monitor watching the portal's Settings and every error; returns
        the environment of the session's clients."""
        work = self.processes.folder("lunotar-portal-")
        display = harness.Display(self.processes).start()
        env = display.env(XDG_RUNTIME_DIR=work, HOME=work,
                          XDG_CONFIG_HOME=os.path.join(work, "config"),
                          XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
                          WAYLAND_DISPLAY=WAYLAND_NAME)
        del env["QT_QPA_PLATFORM"]
        for key in ("XDG_CACHE_HOME", "XDG_DATA_HOME"):
            env.pop(key, None)
        os.makedirs(os.path.join(work, "config", "xdg-desktop-portal"))
        with open(os.path.join(work, "config", "xdg-desktop-portal", "portals.conf"), "w",
                  encoding="utf-8") as file:
            file.write(PORTALS_CONF)

        # GNOME Shell wants a system bus; one of its own, open to all.
        system_socket = os.path.join(work, "system_bus_socket")
        system_conf = os.path.join(work, "system.conf")
        with open(system_conf, "w", encoding="utf-8") as file:
            file.write(SYSTEM_BUS_CONFIG.format(socket=system_socket))
        self.processes.spawn([require("dbus-daemon"), f"--config-file={system_conf}", "--nofork",
                              "--nopidfile"], env=env, name="system-dbus-daemon")
        env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={system_socket}"
        session_socket = os.path.join(work, "bus")
        self.processes.spawn([require("dbus-daemon"), "--session",
                              f"--address=unix:path={session_socket}", "--nofork", "--nopidfile"],
                             env=env, name="session-dbus-daemon", drop_caps=WITHOUT_PTRACE)
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={session_socket}"
        self.assertTrue(poll(lambda: os.path.exists(session_socket), 5), "no session bus")
        self.assertTrue(poll(lambda: os.path.exists(system_socket), 5), "no system bus")
        self.processes.run([require("gsettings"), "set", "org.gnome.desktop.interface",
                            "color-scheme", "prefer-dark"], env=env, check=True)
        self.processes.run([require("gsettings"), "set", "org.gnome.desktop.wm.preferences",
                            "button-layout", BUTTON_LAYOUT], env=env, check=True)

        # An empty /run/systemd in a mount namespace of its own makes GNOME
        # Shell take the session as given (see harness/wlsession.py).
        shell = self.processes.spawn(
            [require("unshare"), "--mount", "--propagation", "private",
             "sh", "-c", GNOME_SHELL_START, "sh", require("gnome-shell"), "--wayland"]
            + display_options("gnome-shell") + [f"--wayland-display={WAYLAND_NAME}"],
            env=env, name="gnome-shell")
        socket = os.path.join(work, WAYLAND_NAME)
        self.assertTrue(poll(lambda: os.path.exists(socket) or shell.poll() is not None, 20,
                             interval=0.1) and shell.poll() is None,
                        "GNOME Shell did not start: "
                        f"{self.processes.log_text(shell)[-400:]}")
        # Its own start-up (the portal backend asks it) settles.
        time.sleep(3)

        self.monitor_log = self.processes.log_path("dbus-monitor-output")
        with open(self.monitor_log, "ab") as output:
            self.processes.spawn([require("dbus-monitor"),
                                  "interface='org.freedesktop.portal.Settings'", "type='error'"],
                                 env=env, name="dbus-monitor", stdout=output,
                                 stderr=subprocess.STDOUT)
        time.sleep(0.5)
        return env

    def connection_pid(self, env, line):
        """The process behind the destination of a monitored message, or
        None once that connection is gone."""
        found = re.search(r"destination=(:[0-9.]+)", line)
        if not found:
            return None
        answer = self.processes.run(
            [require("gdbus"), "call", "--session", "--dest", "org.freedesktop.DBus",
             "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", found.group(1)],
            env=env, name="gdbus")
        number = re.search(r"uint32 (\d+)", answer.stdout)
        return int(number.group(1)) if answer.returncode == 0 and number else None

    def monitored(self):
        with open(self.monitor_log, encoding="utf-8", errors="replace") as file:
            return file.read()

    def test_dark_title_bar_with_its_buttons_portal_answered_not_dumpable(self):
        env = self.start_session()
        app = self.processes.spawn(
            [os.path.realpath(harness.options.program)],
            env=dict(env, QT_QPA_PLATFORM="wayland", QT_LOGGING_RULES=DECORATION_DEBUG),
            name="lunotar", drop_caps=WITHOUT_PTRACE)
        pid = find_in_group(app.pid, "lunotar")
        # Start-up, the first frame and the lock-down after it.
        poll(lambda: "Button layout changed" in self.processes.log_text(app), 10, interval=0.1)
        time.sleep(2)
        with self.subTest("running"):
            self.assertTrue(any(member == pid for member, _, _ in group_members(app.pid)),
                            f"the program ended: {self.processes.log_text(app)[-400:]}")

        with self.subTest("not dumpable"):
            # Non-dumpable, as the portal meets it.
            listed = self.processes.run(["ls", f"/proc/{pid}/root/"], env=env, name="ls",
                                        drop_caps=WITHOUT_PTRACE)
            self.assertNotEqual(listed.returncode, 0,
                                f"/proc/{pid}/root is open to the portal's rights: the window "
                                "is still dumpable")
        monitored = self.monitored()
        lines = monitored.splitlines()
        # Only refusals sent to the program count: the session's own helpers
        # ask the portal too, and one of them may be refused for reasons of
        # its own (one that has exited, say).
        refused = [" | ".join(lines[max(i - 1, 0):i + 2])
                   for i, line in enumerate(lines)
                   if "AccessDenied" in line and self.connection_pid(env, line) == pid]
        with self.subTest("portal"):
            self.assertEqual(refused, [], "the portal refused a request of the program")
        with self.subTest("read"):
            self.assertIn("member=ReadAll", monitored, "no Settings read reached the portal")
        said = self.processes.log_text(app)
        with self.subTest("dark"):
            self.assertTrue("Color scheme changed to:  dark" in said,
                            "the title bar did not turn dark")
        with self.subTest("buttons"):
            self.assertTrue(f'Button layout changed to:  "{BUTTON_LAYOUT}"' in said,
                            "the title bar did not get the button layout (no close button)")
        os.kill(pid, signal.SIGTERM)
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("did not end on SIGTERM")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    harness.main(parser, skip_status=77)
