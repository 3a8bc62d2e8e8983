#!/usr/bin/env python3
"""The program's copies against a real clipboard manager on X11.

Every case gets its own display, its own session bus and a fresh manager
with an empty home of its own (tests/harness). xclip reads the clipboard and
plays the other program whose copy the manager must take (so that a manager
that keeps nothing cannot pass); xdotool presses the keys. The manager's
history is read through its own command interface. A manager that does not
start is a failure, never a skip; a failing case shows the last lines each
process wrote to stderr.
"""

import argparse
import ast
import os
import shutil
import secrets
import sys
import time

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "wayland"))
import harness  # noqa: E402
from harness import HINT, poll, require, wlsession  # noqa: E402


def contains(entries, text):
    return any(text in entry for entry in entries or ())


def klipper_history(run):
    """Klipper's history through its D-Bus interface, or None while it does
    not answer."""
    result = run([require("gdbus"), "call", "--session", "--dest", "org.kde.klipper",
                  "--object-path", "/klipper", "--method",
                  "org.kde.klipper.klipper.getClipboardHistoryMenu"])
    if result.returncode != 0:
        return None
    # GVariant text: (['a', 'b'],) or (@as [],)
    return list(ast.literal_eval(result.stdout.strip().replace("@as ", ""))[0])


def files_under(folder):
    contents = b""
    for root, _, files in os.walk(folder):
        for name in files:
            try:
                with open(os.path.join(root, name), "rb") as file:
                    contents += file.read()
            except OSError:
                pass
    return contents


class Klipper:
    """KDE's clipboard manager, standalone."""

    # It honours the password manager hint.
    keeps_hinted_copies = False

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = desktop.spawn([require("klipper")])
        if not poll(lambda: self.history() is not None, 20):
            raise harness.HarnessError("Klipper did not come up on the bus")

    def history(self):
        return klipper_history(self.desktop.run)

    def quit(self):
        self.desktop.processes.stop(self.process)

    def stored(self):
        """What it wrote to disk, read after it has quit."""
        return files_under(os.path.join(self.desktop.home, "data", "klipper"))


class CopyQ:
    """CopyQ's server, driven through its command line."""

    # CopyQ 6.4 (Debian 12) keeps content that carries the hint in its
    # history and files; 8.0 and later (10.0 in Debian 13) leave it out. On
    # X11 neither gets our text at all.
    keeps_hinted_copies = False

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = desktop.spawn([require("copyq")])
        # The server answers before its clipboard monitor (a process of its
        # own) runs.
        if not poll(lambda: self.desktop.run([require("copyq"), "monitoring"]).stdout.strip()
                    == "true", 20):
            raise harness.HarnessError("CopyQ's server did not come up")

    def history(self):
        result = self.desktop.run([require("copyq"), "count"])
        if result.returncode != 0:
            return None
        entries = []
        for row in range(int(result.stdout.strip() or 0)):
            read = self.desktop.run([require("copyq"), "read", str(row)])
            if read.returncode != 0:
                return None
            entries.append(read.stdout)
        return entries

    def quit(self):
        self.desktop.run([require("copyq"), "exit"])
        if not poll(lambda: self.process.poll() is not None, 5):
            self.desktop.processes.stop(self.process)

    def stored(self):
        return files_under(self.desktop.home)


MANAGERS = {"klipper": Klipper, "copyq": CopyQ}


class X11ManagerTest(harness.TestCase):
    """The manager of --manager on an X11 desktop."""

    def setUp(self):
        self.manager_class = MANAGERS[harness.options.manager]
        self.delay = harness.options.clearing_delay_ms / 1000.0
        self.desktop = self.start_desktop(accessibility=False)
        self.clipboard = self.desktop.clipboard

    def control_copy(self, manager):
        """Copies with xclip until the manager has the copy in its history.
        Again and again, because a manager may start watching a moment after
        it answers (CopyQ's monitor is a process of its own)."""
        def taken():
            # A new text each time: CopyQ passes over what was on the
            # clipboard when its monitor started.
            text = "kontrolle-" + secrets.token_hex(4)
            other = self.clipboard.offer(text)
            try:
                return text if poll(lambda: contains(manager.history(), text), 2) else None
            finally:
                self.processes.stop(other)
        text = poll(taken, 20, interval=0)
        self.assertTrue(text, f"the manager did not take an ordinary copy: {manager.history()}")
        return text

    def copy(self, window, before=None):
        """Presses the copy shortcut until our copy (one with the hint, other
        than `before`) is there: right after the window shows, the program
        may still be loading its views. Returns the time and the text."""
        def copied():
            started = time.monotonic()
            self.desktop.display.press(window, "ctrl+shift+c")
            text = self.clipboard.wait_for_copy(1, other_than=before)
            return (started, text) if text else None
        found = poll(copied, 15, interval=0)
        self.assertTrue(found, "the program's copy is not on the clipboard")
        return found

    def expect_kept(self, entries, secret, when):
        kept = contains(entries, secret)
        if self.manager_class.keeps_hinted_copies:
            self.assertTrue(kept, f"{when}: the manager no longer keeps our copy "
                                  "(update the known limit)")
        else:
            self.assertFalse(kept, f"{when}: our copy is in the manager's history")

    def test_foreign_copy_enters_history(self):
        """The control: an ordinary copy does reach the history, so the
        manager really watches this clipboard."""
        manager = self.manager_class(self.desktop)
        self.control_copy(manager)
        manager.quit()

    def test_history_of_our_copies(self):
        """Our copies stay out of the history (or, for a manager that is
        known to keep them, are kept), checked while offered, at the
        deadline, after quitting, and in what the manager stores on disk."""
        manager = self.manager_class(self.desktop)
        control = self.control_copy(manager)

        program, window = self.desktop.start_program(harness.options.app)
        copied_at, first = self.copy(window)
        self.assertEqual(len(first), 10, f"copied text: {first!r}")
        # While it is offered: the manager has had time to look at it.
        time.sleep(1.5)
        self.expect_kept(manager.history(), first, "while offered")
        remaining = copied_at + self.delay + 1 - time.monotonic()
        if remaining > 0:
            time.sleep(remaining)
        self.assertNotEqual(self.clipboard.text(), first,
                            "our copy is still on the clipboard after the deadline")
        self.expect_kept(manager.history(), first, "after the deadline")

        # A second copy, then Ctrl+Q before its deadline.
        self.desktop.display.press(window, "ctrl+r")
        second_at, second = self.copy(window, before=first)
        self.assertNotEqual(second, first, "no new password to copy")
        time.sleep(1)
        self.expect_kept(manager.history(), second, "second copy, while offered")
        self.desktop.display.press(window, "ctrl+q")
        self.assertIsNotNone(self.desktop.wait_exit(program, 10), "Ctrl+Q did not end the program")
        self.assertLess(time.monotonic(), second_at + self.delay,
                        "quitting took longer than the clearing delay")
        time.sleep(1)
        self.assertNotEqual(self.clipboard.text(), second,
                            "our copy is on the clipboard after quitting")
        self.expect_kept(manager.history(), second, "after quitting")
        self.assertTrue(contains(manager.history(), control), "the control copy left the history")

        manager.quit()
        stored = manager.stored()
        if self.manager_class.keeps_hinted_copies:
            print(f"KNOWN LIMIT {harness.options.manager}: keeps our copies in its history "
                  f"(written to its files: {first.encode() in stored})", flush=True)
        else:
            for secret in (first, second):
                self.assertNotIn(secret.encode(), stored, "the manager wrote our copy to disk")


class KlipperOnKWinTest(harness.TestCase):
    """Klipper inside a KWin Wayland session (KWin nested in Xvfb, as in the
    Wayland suite), where it watches the clipboard through KWin's
    data-control protocol. The program's helpers come from the Wayland
    suite."""

    def start_klipper(self, session):
        home = session.private_folder()
        env = session.client_env({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                                  "XDG_DATA_HOME": os.path.join(home, "data"),
                                  "KDE_DEBUG": "1"})
        env.pop("DISPLAY", None)  # a Wayland client only
        _, env["DBUS_SESSION_BUS_ADDRESS"] = harness.start_session_bus(session.processes, env)
        session.spawn([require("klipper")], env=env)
        self.bus_env = env
        self.session = session
        self.assertTrue(poll(lambda: self.history() is not None, 20),
                        "Klipper did not come up on KWin")

    def history(self):
        return klipper_history(lambda argv: self.session.processes.run(argv, env=self.bus_env))

    def control_copy(self, session):
        def taken():
            text = "kontrolle-" + secrets.token_hex(4)
            other = session.spawn([require("wl-copy"), "--foreground", text],
                                  env=session.client_env())
            try:
                return text if poll(lambda: contains(self.history(), text), 2) else None
            finally:
                session.stop(other)
        text = poll(taken, 20, interval=0)
        self.assertTrue(text, f"Klipper did not take an ordinary copy: {self.history()}")
        return text

    def test_klipper_on_kwin(self):
        import wayland_clipboard_test as wayland  # noqa: E402
        delay = harness.options.clearing_delay_ms / 1000.0
        with wlsession.Session("kwin") as session:
            self.start_klipper(session)
            control = self.control_copy(session)
            program = wayland.Program(session, harness.options.app)
            copied_at = program.start_and_copy()
            ours = session.paste_text()
            self.assertTrue(ours and len(ours) == 10, f"copied text: {ours!r}")
            time.sleep(1.5)
            self.assertFalse(contains(self.history(), ours),
                             "while offered: our copy is in the history")
            remaining = copied_at + delay + 1 - time.monotonic()
            if remaining > 0:
                time.sleep(remaining)
            # Klipper puts its newest entry back on an emptied clipboard.
            self.assertNotEqual(session.paste_text(), ours,
                                "our copy is on the clipboard after the deadline")
            self.assertFalse(contains(self.history(), ours),
                             "after the deadline: our copy is in the history")
            program.quit()
            time.sleep(1)
            self.assertNotEqual(session.paste_text(), ours,
                                "our copy is on the clipboard after quitting")
            self.assertFalse(contains(self.history(), ours),
                             "after quitting: our copy is in the history")
            self.assertTrue(contains(self.history(), control), "the control copy left the history")


# ctest reports this exit status as "skipped", never as passed.
NOT_TESTED = 77


def plasma6_without_klipper():
    """Plasma 6 (Debian 13) has no standalone Klipper: its clipboard runs
    inside plasmashell, which these tests do not start."""
    return shutil.which("klipper") is None and shutil.which("plasmashell") is not None


if __name__ == "__main__":
    if sys.argv.count("--manager") and any(a.startswith("klipper") for a in sys.argv) \
            and plasma6_without_klipper():
        print("NOT TESTED: Plasma 6 has no standalone klipper; its clipboard lives in "
              "plasmashell, which this test does not start nested. Our copies are not "
              "checked against Plasma 6's clipboard history.", flush=True)
        sys.exit(NOT_TESTED)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--manager", required=True, choices=sorted(MANAGERS) + ["klipper-kwin"])
    parser.add_argument("--app", required=True)
    parser.add_argument("--clearing-delay-ms", type=int, required=True)
    harness.main(parser, select=lambda options: [
        KlipperOnKWinTest if options.manager == "klipper-kwin" else X11ManagerTest])
