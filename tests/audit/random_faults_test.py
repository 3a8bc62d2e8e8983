#!/usr/bin/env python3
"""The real program when the kernel's random source fails, faults injected
into getrandom(2) with strace, under both scene graphs:
- failing from the first draw after start-up (EIO, ENOSYS): the alert
  shows, nothing crashes, the last good result stays (shown and copied);
- one interrupted draw (EINTR): the draw is repeated, a new result comes;
- failing from the very start (ENOSYS): the window opens with the alert.

What the window shows is read from its accessibility tree (tests/harness):
the alert is its "OK" button, and "the same as before" is the same controls
with the same names.
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import find_in_group, poll, require  # noqa: E402

ALERT_BUTTON = "OK"
# The copy button's name outside of the copy feedback.
COPY_BUTTON = "Kopieren"
# Rows: the scene graph (QT_QUICK_BACKEND; None: Qt's default, OpenGL).
BACKENDS = {"software": "software", "default": None}


class Traced:
    """The program under strace, watching getrandom, with an injection."""

    def __init__(self, test, desktop, inject=()):
        self.test = test
        self.desktop = desktop
        self.trace_path = os.path.join(desktop.home, f"trace-{time.monotonic_ns()}")
        env = desktop.program_env()
        if test.backend:
            env["QT_QUICK_BACKEND"] = test.backend
        program = os.path.realpath(harness.options.program)
        self.tracer = desktop.processes.spawn(
            [require("strace"), "-f", "-qq", "-o", self.trace_path, "-e", "trace=getrandom",
             *inject, program], env=env, name="strace-" + os.path.basename(program))
        self.pid = find_in_group(self.tracer.pid, os.path.basename(program), 30)
        self.window = desktop.display.find_window(pid=self.pid, timeout=60)
        # Let the first frames and any start-up work settle.
        time.sleep(1.5)

    def trace(self):
        with open(self.trace_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def alive(self):
        return any(pid == self.pid for pid, _, _ in harness.group_members(self.tracer.pid))

    def press(self, keys):
        self.desktop.display.press(self.window, keys)

    def controls(self):
        """What the window shows, as its tree says: role and name of every
        showing control."""
        return [(c.role, c.name) for c in
                self.desktop.accessibility.controls(pid=self.pid, showing=True)]

    def alert(self, timeout=5):
        return bool(poll(lambda: self.desktop.accessibility.controls(
            name=ALERT_BUTTON, role="push button", pid=self.pid), timeout, interval=0.2))

    def copy_shown(self, other_than=None):
        """Copies the shown result and returns it; the copy feedback is over
        on return."""
        self.press("ctrl+shift+c")
        copied = self.desktop.clipboard.wait_for_copy(10, other_than=other_than)
        self.test.assertTrue(copied, "the copy shortcut put nothing on the clipboard")
        # The feedback ("Kopiert") ends by its timer, however late a busy
        # machine runs it: waited for as the tree shows it, not for a time.
        self.test.assertTrue(poll(lambda: self.desktop.accessibility.controls(
            name=COPY_BUTTON, role="push button", pid=self.pid, showing=True), 20, interval=0.2),
            "the copy feedback did not end")
        return copied

    def draws(self):
        return self.trace().count("getrandom(")

    def quit(self):
        self.press("ctrl+q")
        self.test.assertIsNotNone(self.desktop.wait_exit(self.tracer, 20),
                                  "the program did not end after Ctrl+Q")
        killed = [line for line in self.trace().splitlines() if "killed by" in line]
        self.test.assertFalse(killed, f"a process was killed: {killed[:1]}")


class RandomSourceFaults(harness.TestCase):
    backend = None

    def setUp(self):
        self.desktop = self.start_desktop()

    def startup_draws(self):
        """Draws made up to the settled main window, with nothing injected."""
        traced = Traced(self, self.desktop)
        count = traced.draws()
        traced.quit()
        return count

    def injected(self, traced, error):
        self.assertRegex(traced.trace(), rf"= -1 {error} .*INJECTED", "no fault was injected")

    def fails_after_start(self, error):
        first_failing = self.startup_draws() + 1
        traced = Traced(self, self.desktop,
                        ["-e", f"inject=getrandom:error={error}:when={first_failing}+"])
        first = traced.copy_shown()
        self.desktop.clipboard.offer("fremd")
        before = traced.controls()
        traced.press("ctrl+r")
        time.sleep(1)
        self.assertTrue(traced.alive(), "the program ended when the random source failed")
        self.assertTrue(traced.alert(), "no alert appeared")
        traced.press("Escape")
        self.assertTrue(poll(lambda: not traced.alert(0), 5), "Escape did not close the alert")
        self.assertEqual(traced.controls(), before, "after the alert the window differs")
        again = traced.copy_shown()
        self.assertEqual(again, first, "the result changed")
        self.injected(traced, error)
        traced.quit()

    def interrupted_once(self):
        first_failing = self.startup_draws() + 1
        traced = Traced(self, self.desktop,
                        ["-e", f"inject=getrandom:error=EINTR:when={first_failing}"])
        first = traced.copy_shown()
        traced.press("ctrl+r")
        time.sleep(1)
        self.assertTrue(traced.alive(), "the program ended on an interrupted draw")
        self.assertFalse(traced.alert(0), "an interrupted draw brought the alert")
        again = traced.copy_shown(other_than=first)
        self.assertNotEqual(again, first, "no new result after the interrupted draw")
        self.injected(traced, "EINTR")
        traced.quit()

    def fails_from_start(self):
        traced = Traced(self, self.desktop, ["-e", "inject=getrandom:error=ENOSYS:when=1+"])
        self.assertTrue(traced.alive(), "the program ended")
        self.assertTrue(traced.alert(), "no alert was shown at start")
        shown = traced.controls()
        traced.press("Escape")
        self.assertTrue(poll(lambda: not traced.alert(0), 5), "Escape did not close the alert")
        traced.press("ctrl+r")
        time.sleep(1)
        self.assertTrue(traced.alive(), "the program ended on a second failure")
        self.assertTrue(traced.alert(), "no alert on the second failure")
        self.assertEqual(traced.controls(), shown,
                         "a second failure shows something else than the first")
        traced.quit()


def add_rows():
    for name, backend in BACKENDS.items():
        cases = {
            "eio_after_start": lambda self: self.fails_after_start("EIO"),
            "enosys_after_start": lambda self: self.fails_after_start("ENOSYS"),
            "eintr_once": lambda self: self.interrupted_once(),
            "enosys_from_the_start": lambda self: self.fails_from_start(),
        }
        row = type(f"RandomSourceFaults_{name}", (RandomSourceFaults,), {"backend": backend})
        for case, body in cases.items():
            setattr(row, f"test_{case}", body)
        globals()[row.__name__] = row


add_rows()
del RandomSourceFaults  # only its rows run

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    harness.main(parser)
