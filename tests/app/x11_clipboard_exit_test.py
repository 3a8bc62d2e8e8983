#!/usr/bin/env python3
"""The finished test build on a real X server: what is left on the clipboard
when the program ends, and what our deadline and our quit do to a copy that
another program (a second instance, or one that empties before it copies)
made after ours. X11 drops a clipboard's content together with its owner, so
the cases run with the clipboard manager stand-in, which takes the content
over the way real managers do; only then would a password that outlived the
program show.

Every case gets a display of its own (and the stand-in, where it needs it).
"""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import poll  # noqa: E402

FOREIGN = "Einkaufsliste: Brot, Käse"
# Generous: the machine may be busy; nothing here measures speed.
EXIT_TIMEOUT = 30


def delay():
    return harness.options.clearing_delay_ms / 1000.0


class Case:
    """One case's desktop, the stand-in's record and the program."""

    def __init__(self, test, accessibility=False):
        self.test = test
        self.desktop = test.start_desktop(bus=False, accessibility=accessibility)
        self.display = self.desktop.display
        self.clipboard = self.desktop.clipboard
        self.record_path = os.path.join(self.desktop.home, "record.txt")

    def start_stand_in(self):
        stand_in = self.desktop.spawn([harness.options.stand_in, self.record_path],
                                      stdout=subprocess.PIPE)
        ready = stand_in.stdout.readline().decode().strip()
        self.test.assertEqual(ready, "ready", "the clipboard manager stand-in did not start")
        return stand_in

    def record(self):
        try:
            with open(self.record_path, encoding="utf-8") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def start_app(self):
        return self.desktop.start_program(harness.options.app)

    def copy(self, window, other_than=None):
        """Presses the copy shortcut; returns what landed on the clipboard
        (our copies carry the hint; anything else is not ours)."""
        self.test.assertTrue(self.display.press(window, "ctrl+shift+c"), "the keys did not go out")
        copied = self.clipboard.wait_for_copy(15, other_than=other_than)
        self.test.assertTrue(copied, "the copy shortcut put nothing on the clipboard")
        return copied

    def start_and_copy(self):
        self.start_stand_in()
        app, window = self.start_app()
        return app, window, self.copy(window)

    def quit(self, how, app, window):
        if how == "SIGTERM":
            app.send_signal(signal.SIGTERM)
        elif how == "SIGINT":
            app.send_signal(signal.SIGINT)
        else:
            self.display.press(window, "ctrl+q")

    def finishes_normally(self, app):
        status = self.desktop.wait_exit(app, delay() + EXIT_TIMEOUT)
        self.test.assertEqual(status, 0, "the exit status (None: still running)")

    def close_window(self, window):
        result = self.desktop.run([harness.options.close_request, window])
        self.test.assertEqual(result.returncode, 0, result.stderr)


def wait_until(since, seconds):
    """Nothing shows that a deadline left the clipboard alone, so a case
    waits it out, with a margin."""
    remaining = since + seconds - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)


QUIT_WAYS = ("SIGTERM", "SIGINT", "Ctrl+Q")
# Who copies after our copy, and whether we quit before our deadline.
LATER_COPIES = {
    "second_instance_then_deadline_and_quit": ("second instance", False),
    "second_instance_then_quit": ("second instance", True),
    "empties_first_then_deadline_and_quit": ("empties first", False),
    "empties_first_then_quit": ("empties first", True),
}


class X11ClipboardExitTest(harness.TestCase):

    def test_stand_in_saves_what_an_exiting_owner_leaves(self):
        """The control that gives the other cases their meaning: an ordinary
        Qt program that exits owning the clipboard does leave its content
        behind."""
        case = Case(self)
        case.start_stand_in()
        text = "Kontrolle 42"
        owner = case.desktop.run([harness.options.clipboard_owner, text], timeout=15)
        self.assertEqual(owner.returncode, 0, owner.stderr)
        self.assertIn("text UTF8_STRING " + text, case.record())
        self.assertEqual(case.clipboard.text(), text)

    def quit_empties_our_copy(self, how):
        case = Case(self)
        app, window, password = case.start_and_copy()
        case.quit(how, app, window)
        case.finishes_normally(app)
        self.assertNotIn(password, case.record())
        self.assertIsNone(case.clipboard.text())

    def quit_leaves_another_programs_copy(self, how):
        case = Case(self)
        app, window, password = case.start_and_copy()
        case.clipboard.offer(FOREIGN)
        case.quit(how, app, window)
        case.finishes_normally(app)
        self.assertEqual(case.clipboard.text(), FOREIGN)
        self.assertNotIn(password, case.record())

    def test_close_keeps_the_process_until_the_clipboard_is_emptied(self):
        case = Case(self)
        app, window, password = case.start_and_copy()
        case.close_window(window)
        self.assertTrue(poll(lambda: not case.display.has_window(pid=app.pid), 15),
                        "the window did not close")
        # Copy, close the window, paste: the password is still there to
        # paste, because the program is still there to serve it.
        self.assertIsNone(app.poll(), "the program ended with its window")
        self.assertEqual(case.clipboard.text(), password)
        # Then the clearing runs and the program ends by itself, with
        # nothing left for the manager to take over.
        case.finishes_normally(app)
        self.assertIsNone(case.clipboard.text())
        self.assertNotIn(password, case.record())

    def test_close_without_copy_quits(self):
        case = Case(self)
        app, window = case.start_app()
        case.close_window(window)
        case.finishes_normally(app)

    def later_copy_outlives_our_deadline_and_quit(self, copier, quit_before_deadline):
        """Copies after ours that come as "owner None, then a new owner": our
        deadline and our quit must leave them alone, and the copy of a
        second instance still goes at its own deadline."""
        case = Case(self)
        case.start_stand_in()
        first, first_window = case.start_app()
        if copier == "second instance":
            _, second_window = case.start_app()
            # Two windows of one name: each search is by process.
        ours = case.copy(first_window)
        our_copy_at = time.monotonic()
        # The later copy comes half a delay after ours, so that between our
        # deadline and its own there is time to look.
        self.assertEqual(case.clipboard.text(), ours)
        wait_until(our_copy_at, delay() / 2)
        if copier == "second instance":
            theirs = case.copy(second_window, other_than=ours)
        else:
            theirs = FOREIGN
            other = case.desktop.spawn([harness.options.empty_then_copy, theirs],
                                       stdout=subprocess.PIPE)
            self.assertEqual(other.stdout.readline().decode().strip(), "copied")
        their_copy_at = time.monotonic()
        self.assertEqual(case.clipboard.text(), theirs)
        # The user moves the mouse over our window: its events bring our
        # side a server time newer than the other copy, so a clear of ours
        # would take.
        case.display.move(20, 20, window=first_window)

        if not quit_before_deadline:
            wait_until(our_copy_at, delay() + delay() / 6)
            self.assertEqual(case.clipboard.text(), theirs)
        case.quit("SIGTERM", first, first_window)
        case.finishes_normally(first)
        self.assertEqual(case.clipboard.text(), theirs)
        # The clipboard was not ours when we quit: nothing was handed over,
        # so the manager did not take the other program's copy away from it.
        self.assertNotIn("save", case.record())

        if copier == "second instance":
            # The second instance still owns its copy and empties it on time.
            wait_until(their_copy_at, delay())
            self.assertTrue(poll(lambda: case.clipboard.text() is None, 15),
                            "the second instance did not empty its copy")
            self.assertNotIn(theirs, case.record())

    def test_mouse_selection_never_reaches_primary(self):
        """A part of the result selected with the mouse is never offered as
        the primary selection (no middle-click paste, nothing for managers
        that keep selections); copying it with Ctrl+C goes the clipboard's
        way."""
        case = Case(self, accessibility=True)
        app, window = case.start_app()
        # The result is the read-only text named after the mode: copied once
        # to learn it, then another program takes the clipboard back, so
        # that the Ctrl+C below shows only what the selection gave.
        password = case.copy(window)
        result = case.desktop.control("Passwort", role="text", pid=app.pid)
        self.assertIn(password, result.text or "")
        case.clipboard.offer("anderswo kopiert")
        # Something selected elsewhere before: the mouse selection replaces
        # it, as any selection does.
        case.clipboard.offer("vorher markiert", selection="primary")

        # From the left edge of the text to its middle, as a hand drags.
        left, top, width, height = result.extents
        middle = top + height // 2
        case.display.drag((left + 1, middle), (left + width // 2, middle))

        # The control: the selection is there, since Ctrl+C copies it.
        self.assertTrue(case.display.press(window, "ctrl+c"))
        selected = case.clipboard.wait_for_copy(15)
        self.assertTrue(selected, "nothing was selected")
        self.assertTrue(password.startswith(selected) and selected != password,
                        f"the selection {selected!r} is not the first part of {password!r}")

        self.assertIsNone(case.clipboard.text("primary"))
        self.assertEqual(case.clipboard.targets("primary"), [])


def add_rows():
    for how in QUIT_WAYS:
        slug = how.lower().replace("+", "_")
        setattr(X11ClipboardExitTest, f"test_quit_empties_our_copy_{slug}",
                lambda self, how=how: self.quit_empties_our_copy(how))
        setattr(X11ClipboardExitTest, f"test_quit_leaves_another_programs_copy_{slug}",
                lambda self, how=how: self.quit_leaves_another_programs_copy(how))
    for slug, (copier, quit_first) in LATER_COPIES.items():
        setattr(X11ClipboardExitTest, f"test_later_copy_outlives_our_{slug}",
                lambda self, c=copier, q=quit_first:
                self.later_copy_outlives_our_deadline_and_quit(c, q))


add_rows()

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("app", "stand-in", "close-request", "clipboard-owner", "empty-then-copy"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--clearing-delay-ms", type=int, required=True)
    harness.main(parser)
