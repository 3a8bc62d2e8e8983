#!/usr/bin/env python3
"""The program's copies against the real clipboard managers.

One table (X11_MANAGERS) drives one X11 case: every manager of Debian that
runs headless on X11, each with its own display, its own session bus and an
empty home of its own (tests/harness). xclip plays the other program whose
copy the manager must record (so that a manager that keeps nothing cannot
pass). A manager's history is read through its own command line or D-Bus
where it has one; every manager's files are searched too, also after it has
quit and saved. Pasting, while a manager runs, goes through xclip, a Qt
program and a GTK text field. A manager that is not installed or exits as it
starts is NOT TESTED (a skip with its reason, ctest's 77), never a pass; a
failing case shows the last lines each process wrote to stderr.

Klipper also runs inside a nested KWin Wayland session (KlipperOnKWinTest).
"""

import argparse
import ast
import html
import os
import secrets
import shutil
import stat
import subprocess
import sys
import time

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "wayland"))
import harness  # noqa: E402
from harness import poll, require, wlsession  # noqa: E402

GTK_PASTE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_paste.py")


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
    """The contents of every regular file under folder. Anything else (a
    FIFO such as Parcellite's, a socket) is never opened: an open() of a
    FIFO would wait for a writer."""
    contents = b""
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            try:
                if not stat.S_ISREG(os.lstat(path).st_mode):
                    continue
                with open(path, "rb") as file:
                    contents += file.read()
            except OSError:
                pass
    return contents


def forms(text):
    """The ways a manager may write text to its files: UTF-8, XML-escaped
    (GPaste), UTF-16 (Klipper, Qt's settings)."""
    return {text.encode(), html.escape(text).encode(), text.encode("utf-16-be"),
            text.encode("utf-16-le")}


def on_disk(stored, text):
    return any(form in stored for form in forms(text))


class Manager:
    """One clipboard manager of the table, started on a desktop."""

    def __init__(self, desktop, entry):
        self.desktop = desktop
        self.entry = entry
        program = shutil.which(entry["start"][0])
        if program is None:
            raise NotTested(f"{entry['start'][0]} is not installed "
                            f"(package {entry['package']}, scripts/packages/test.txt)")
        self.process = desktop.spawn([program] + entry["start"][1:], name=entry["name"])
        ready = entry.get("ready")
        if not poll(lambda: self.process.poll() is not None or ready is None or ready(self), 20):
            raise harness.HarnessError(f"{entry['name']} did not come up")
        # A manager that ends as it starts cannot be tested here.
        if ready is None:
            time.sleep(1)
        if self.process.poll() is not None:
            log = desktop.processes.log_text(self.process).strip().splitlines()[-3:]
            raise NotTested(f"{entry['name']} exited with {self.process.returncode} as it "
                            f"started: {' | '.join(log)}")

    def run(self, argv):
        return self.desktop.run(argv)

    def history(self):
        """The history through the manager's own interface, or None where it
        has none (or does not answer)."""
        read = self.entry.get("history")
        return read(self) if read else None

    def stored(self):
        return files_under(self.desktop.home)

    def quit(self):
        """Ends the manager the way a session does, so that it saves what it
        keeps."""
        command = self.entry.get("quit")
        if command:
            self.run(command)
            if poll(lambda: self.process.poll() is not None, 10):
                return
        self.desktop.processes.stop(self.process, grace=5)


class NotTested(Exception):
    pass


def copyq_ready(manager):
    # The server answers before its clipboard monitor (a process of its own)
    # runs.
    return manager.run([require("copyq"), "monitoring"]).stdout.strip() == "true"


def copyq_history(manager):
    result = manager.run([require("copyq"), "count"])
    if result.returncode != 0:
        return None
    entries = []
    for row in range(int(result.stdout.strip() or 0)):
        read = manager.run([require("copyq"), "read", str(row)])
        if read.returncode != 0:
            return None
        entries.append(read.stdout)
    return entries


def gpaste_history(manager):
    result = manager.run([require("gpaste-client"), "history", "--raw", "--zero"])
    if result.returncode != 0:
        return None
    return [entry for entry in result.stdout.split("\0") if entry]


# The X11 clipboard managers of Debian 12 and 13 that run headless: how each
# starts, is asked for its history where it can be, and quits.
X11_MANAGERS = {
    "klipper": {"name": "klipper", "package": "plasma-workspace", "start": ["klipper"],
                "ready": lambda m: m.history() is not None,
                "history": lambda m: klipper_history(m.run)},
    "copyq": {"name": "copyq", "package": "copyq", "start": ["copyq"], "ready": copyq_ready,
              "history": copyq_history, "quit": ["copyq", "exit"]},
    "gpaste": {"name": "gpaste-daemon", "package": "gpaste-2",
               "start": ["/usr/libexec/gpaste/gpaste-daemon"],
               "ready": lambda m: m.history() is not None, "history": gpaste_history},
    # Its history lives in Zeitgeist, bus-activated, in activity.sqlite.
    "diodon": {"name": "diodon", "package": "diodon", "start": ["diodon"]},
    "parcellite": {"name": "parcellite", "package": "parcellite", "start": ["parcellite", "-n"]},
    # Debian's /usr/bin/clipit only says that it is deprecated.
    "clipit": {"name": "clipit.real", "package": "clipit", "start": ["clipit.real", "-n"]},
    "xfce4-clipman": {"name": "xfce4-clipman", "package": "xfce4-clipman",
                      "start": ["xfce4-clipman"]},
    "qlipper": {"name": "qlipper", "package": "qlipper", "start": ["qlipper"]},
}


class X11ManagerTest(harness.TestCase):
    """The manager of --manager on an X11 desktop: our copies are never in
    its history, never on disk, not on the clipboard after the deadline, and
    pasting still works."""

    def setUp(self):
        self.entry = X11_MANAGERS[harness.options.manager]
        self.delay = harness.options.clearing_delay_ms / 1000.0
        self.desktop = self.start_desktop(accessibility=False)
        self.clipboard = self.desktop.clipboard

    def start_manager(self):
        try:
            return Manager(self.desktop, self.entry)
        except NotTested as reason:
            self.skipTest(f"NOT TESTED: {reason}")

    def recorded(self, manager, text):
        """Whether the manager took text: in its history, in its files, or
        put back on the clipboard once its owner went away."""
        return (contains(manager.history(), text) or on_disk(manager.stored(), text)
                or self.clipboard.text() == text)

    def control_copy(self, manager):
        """Copies with xclip until the manager has recorded the copy. Again
        and again, because a manager may start watching a moment after it
        answers (CopyQ's monitor is a process of its own)."""
        def taken():
            # A new text each time: CopyQ passes over what was on the
            # clipboard when its monitor started.
            text = "kontrolle-" + secrets.token_hex(4)
            other = self.clipboard.offer(text)
            try:
                if poll(lambda: contains(manager.history(), text), 2):
                    return text
            finally:
                self.processes.stop(other)
            return text if poll(lambda: self.recorded(manager, text), 3) else None
        text = poll(taken, 40, interval=0)
        self.assertTrue(text, "the manager did not record an ordinary copy: "
                              f"{manager.history()}")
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

    def start_terminal(self):
        """A terminal ready to paste: xterm, its Shift+Insert bound to the
        clipboard, reads one line into a file outside HOME (where the
        manager's files are searched)."""
        pasted = os.path.join(self.processes.folder("lunotar-paste-"), "pasted.txt")
        title = "lunotar-paste-" + secrets.token_hex(4)
        process = self.desktop.spawn([
            require("xterm"), "-title", title,
            "-xrm", "XTerm*VT100.translations: #override Shift<Key>Insert: "
                    "insert-selection(CLIPBOARD)",
            # xdotool's keys to a window come as sent events.
            "-xrm", "XTerm*allowSendEvents: true",
            "-e", "sh", "-c", 'IFS= read -r line && printf %s "$line" > "$0"', pasted])
        window = self.desktop.display.find_window(f"^{title}$", timeout=30)
        return process, window, pasted

    def terminal_paste(self, terminal):
        process, window, pasted = terminal
        try:
            self.desktop.display.press(window, "shift+Insert Return")
            if not poll(lambda: process.poll() is not None, 10):
                return None
            with open(pasted, encoding="utf-8") as file:
                return file.read()
        except OSError:
            return None
        finally:
            self.processes.stop(process)

    def pastes(self, terminal):
        """What xclip, a terminal, a Qt program and a GTK text field paste
        now."""
        qt = self.desktop.spawn([harness.options.qt_paste], stdout=subprocess.PIPE)
        gtk = self.desktop.spawn(["/usr/bin/python3", GTK_PASTE], stdout=subprocess.PIPE)
        found = {"xclip": self.clipboard.text(), "terminal": self.terminal_paste(terminal)}
        for name, process in (("Qt", qt), ("GTK", gtk)):
            out, _ = process.communicate(timeout=30)
            found[name] = out.decode() if process.returncode == 0 else None
        return found

    def paste_while_offered(self, window, before):
        """Our copy pastes into every kind of program while the manager
        runs. The pastes have to be done before our deadline, which a busy
        machine may miss: then they are tried again with a new copy. Returns
        the texts copied."""
        copies = []
        for _ in range(3):
            terminal = self.start_terminal()
            copied_at, text = self.copy(window, before=before)
            copies.append(text)
            pasted = self.pastes(terminal)
            expected = dict.fromkeys(("xclip", "terminal", "Qt", "GTK"), text)
            if pasted == expected:
                return copies
            if time.monotonic() < copied_at + self.delay:
                self.assertEqual(pasted, expected, "a paste failed while our copy was offered")
            before = text
            self.desktop.display.press(window, "ctrl+r")
        self.fail("three times the pastes did not end before our deadline")

    def expect_nowhere(self, manager, secret, when):
        self.assertFalse(contains(manager.history(), secret),
                         f"{when}: our copy is in the manager's history")
        self.assertFalse(on_disk(manager.stored(), secret),
                         f"{when}: the manager wrote our copy to disk")

    def test_our_copies_stay_out(self):
        """Checked while offered, at the deadline, after our quit, and after
        the manager itself has quit."""
        manager = self.start_manager()
        control = self.control_copy(manager)

        program, window = self.desktop.start_program(harness.options.app)
        pasted = self.paste_while_offered(window, before=control)
        self.desktop.display.press(window, "ctrl+r")
        copied_at, first = self.copy(window, before=pasted[-1])
        self.assertEqual(len(first), 10, f"copied text: {first!r}")
        # While it is offered the manager has had time to ask for it, and
        # has not taken the clipboard over (if this look came before our
        # deadline, as on an idle machine it does).
        time.sleep(1.5)
        ours = self.clipboard.is_ours()
        if time.monotonic() < copied_at + self.delay:
            self.assertTrue(ours, "the manager took the clipboard over")
        self.expect_nowhere(manager, first, "while offered")
        remaining = copied_at + self.delay + 1 - time.monotonic()
        if remaining > 0:
            time.sleep(remaining)
        after_deadline = self.clipboard.text()
        self.assertNotEqual(after_deadline, first,
                            "our copy is on the clipboard after the deadline")
        self.expect_nowhere(manager, first, "after the deadline")
        # For the guarantees table: what the user finds there now.
        found = {None: "empty", control: "its previous entry (the control copy)"}
        print(f"RESULT {harness.options.manager}: clipboard after the deadline: "
              f"{found.get(after_deadline, repr(after_deadline))}, "
              f"types {self.clipboard.targets()}", flush=True)

        # A second copy, then Ctrl+Q before its deadline.
        self.desktop.display.press(window, "ctrl+r")
        second_at, second = self.copy(window, before=first)
        self.assertNotEqual(second, first, "no new password to copy")
        time.sleep(1)
        self.expect_nowhere(manager, second, "second copy, while offered")
        self.desktop.display.press(window, "ctrl+q")
        self.assertIsNotNone(self.desktop.wait_exit(program, 10), "Ctrl+Q did not end the program")
        self.assertLess(time.monotonic(), second_at + self.delay,
                        "quitting took longer than the clearing delay")
        time.sleep(1)
        self.assertNotEqual(self.clipboard.text(), second,
                            "our copy is on the clipboard after quitting")
        self.expect_nowhere(manager, second, "after quitting")
        history = manager.history()
        if history is not None:
            self.assertTrue(contains(history, control), "the control copy left the history")

        manager.quit()
        for secret in pasted + [first, second]:
            self.expect_nowhere(manager, secret, "after the manager quit")


class KlipperOnKWinTest(harness.TestCase):
    """Klipper inside a KWin Wayland session (KWin nested in Xvfb, as in the
    Wayland suite), where it watches the clipboard through KWin's
    data-control protocol: standalone in Plasma 5, inside Plasma's shell
    from Plasma 6 on (Debian 13 and later). The program's helpers come from
    the Wayland suite."""

    def start_klipper(self, session):
        home = session.private_folder()
        env = session.client_env({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                                  "XDG_DATA_HOME": os.path.join(home, "data"),
                                  "XDG_CACHE_HOME": os.path.join(home, "cache"),
                                  "KDE_DEBUG": "1"})
        self.session = session
        if shutil.which("klipper"):
            env.pop("DISPLAY", None)  # a Wayland client only
            _, env["DBUS_SESSION_BUS_ADDRESS"] = harness.start_session_bus(session.processes, env)
            session.spawn([require("klipper")], env=env)
            self.bus_env = env
            self.assertTrue(poll(lambda: self.history() is not None, 20),
                            "Klipper did not come up on KWin")
            return
        # Plasma 6: the shell joins KWin's bus. The services the bus starts
        # for it (the activity manager) must find the session too, or they
        # abort on the X11 plugin.
        env["DBUS_SESSION_BUS_ADDRESS"] = session.compositor_bus
        self.bus_env = env
        result = session.processes.run(
            [require("dbus-update-activation-environment"), "DISPLAY", "WAYLAND_DISPLAY",
             "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
             "XDG_CACHE_HOME"], env=env, name="dbus-update-activation-environment")
        self.assertEqual(result.returncode, 0, f"the bus took no environment: {result.stderr}")
        shell = session.spawn([require("plasmashell"), "--no-respawn"], env=env,
                              name="plasmashell")
        self.assertTrue(poll(lambda: shell.poll() is not None or self.history() is not None, 60),
                        "Plasma's shell offers no clipboard history on KWin: "
                        f"{session.processes.log_text(shell)[-600:]}")
        self.assertIsNone(shell.poll(), "Plasma's shell exited: "
                          f"{session.processes.log_text(shell)[-600:]}")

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
            # Klipper puts its newest entry back on an emptied clipboard
            # (docs/clipboard-guarantees.md): the control copy, never ours.
            after = session.paste_text()
            self.assertNotEqual(after, ours, "our copy is on the clipboard after the deadline")
            self.assertIn(after, (None, control),
                          "after the deadline the clipboard holds neither nothing nor the "
                          "control copy")
            print(f"KLIPPER after our clear: {'put back the control copy' if after else 'empty'}",
                  flush=True)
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
    """Plasma 6 (Debian 13 and later) has no standalone Klipper: its
    clipboard runs inside plasmashell, which the KWin case starts."""
    return shutil.which("klipper") is None and shutil.which("plasmashell") is not None


if __name__ == "__main__":
    if "klipper" in sys.argv and sys.argv[sys.argv.index("klipper") - 1] == "--manager" \
            and plasma6_without_klipper():
        print("NOT TESTED: Plasma 6 has no standalone klipper; its clipboard lives in "
              "plasmashell, and is checked on KWin (ClipboardManager.klipper-kwin).", flush=True)
        sys.exit(NOT_TESTED)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--manager", required=True,
                        choices=sorted(X11_MANAGERS) + ["klipper-kwin"])
    parser.add_argument("--app", required=True)
    parser.add_argument("--qt-paste", required=True)
    parser.add_argument("--clearing-delay-ms", type=int, required=True)
    harness.main(parser, skip_status=NOT_TESTED, select=lambda options: [
        KlipperOnKWinTest if options.manager == "klipper-kwin" else X11ManagerTest])
