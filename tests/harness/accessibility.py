"""Controls found by their accessible role and name, through AT-SPI, the
way a screen reader sees the program; never by pixels or coordinates.

The program must run on a session bus with the accessibility bus started
(bus.start_accessibility_bus) and with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
(Desktop.program_env sets both)."""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time

from .processes import HarnessError, poll

HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_helper.py")
# Seconds an answer of the helper may take: a walk over the whole tree of a
# busy program, each call of which times out after a few seconds itself.
ANSWER_TIMEOUT = 60


def python_with_gi():
    """A Python that can load the GObject bindings: the one running, or
    Debian's own when this one is another (a virtual environment)."""
    candidates = [sys.executable, "/usr/bin/python3", shutil.which("python3")]
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK) and subprocess.run(
                [candidate, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False).returncode == 0:
            return candidate
    raise HarnessError("no Python with the AT-SPI bindings (python3-gi and gir1.2-atspi-2.0, "
                       "see scripts/packages/test.txt)")


class Control:
    """One node of the tree as it was when found."""

    def __init__(self, fields):
        self.role = fields["role"]
        self.name = fields["name"]
        self.states = set(fields.get("states") or ())
        self.extents = tuple(fields["extents"]) if fields.get("extents") else None
        self.actions = fields.get("actions") or []
        self.text = fields.get("text")
        self.path = fields["path"]

    @property
    def center(self):
        if not self.extents or self.extents[2] <= 0 or self.extents[3] <= 0:
            raise HarnessError(f"{self} has no place on the screen")
        x, y, width, height = self.extents
        return x + width // 2, y + height // 2

    @property
    def checked(self):
        return "checked" in self.states

    def __repr__(self):
        return f"<{self.role} {self.name!r} {self.extents} {sorted(self.states)}>"


class Accessibility:
    """The tree of the programs on one session bus."""

    def __init__(self, processes, env):
        self.processes = processes
        self.process = processes.spawn([python_with_gi(), HELPER], env=env, name="atspi-helper",
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready = self._read()
        if not ready.get("ready"):
            raise HarnessError(f"the AT-SPI helper did not start: {ready}")

    def _read(self):
        # A program that no longer answers on the bus would hold the helper
        # (and the test) for good; its calls time out, and so does this.
        ready, _, _ = select.select([self.process.stdout], [], [], ANSWER_TIMEOUT)
        if not ready:
            # Where it waits goes to its log, for the failure to show.
            os.kill(self.process.pid, signal.SIGUSR1)
            time.sleep(0.5)
            self.processes.stop(self.process)
            raise HarnessError(f"the AT-SPI helper did not answer within {ANSWER_TIMEOUT} s")
        line = self.process.stdout.readline()
        if not line:
            raise HarnessError(f"the AT-SPI helper ended (exit status {self.process.poll()}; "
                               "see its log)")
        return json.loads(line)

    def ask(self, **request):
        self.process.stdin.write((json.dumps(request) + "\n").encode())
        self.process.stdin.flush()
        reply = self._read()
        if not reply.get("ok"):
            raise HarnessError(f"AT-SPI: {reply.get('error', 'refused')} ({request})")
        return reply

    def controls(self, name=None, role=None, pid=None, showing=True, depth=None):
        """Every control that matches now; depth=1 looks at the programs'
        windows alone, a few calls instead of a walk over every control."""
        reply = self.ask(op="find", name=name, role=role, pid=pid, showing=showing, depth=depth)
        return [Control(fields) for fields in reply["controls"]]

    def find(self, name=None, role=None, pid=None, showing=True, timeout=15):
        """The one control with this name (and role), waiting up to timeout
        seconds for it to appear. More than one is an error: a test that
        means one of several says which through role."""
        found = poll(lambda: self.controls(name, role, pid, showing), timeout, interval=0.2)
        if not found:
            raise HarnessError(f"no control {role or 'of any role'} named {name!r} within "
                               f"{timeout} s; the tree shows: {self.describe(pid)}")
        if len(found) > 1:
            raise HarnessError(f"{len(found)} controls {role or ''} named {name!r}: {found}")
        return found[0]

    def wait_gone(self, name=None, role=None, pid=None, timeout=15):
        """Whether no showing control matches within timeout seconds."""
        return poll(lambda: not self.controls(name, role, pid), timeout, interval=0.2)

    def describe(self, pid=None):
        controls = self.controls(pid=pid, showing=True)
        return "; ".join(f"{c.role} {c.name!r}" for c in controls[:80])

    def press(self, control, action=None):
        """Carries out the control's action (its first, or the one named),
        as a screen reader's user does."""
        self.ask(op="action", path=control.path, action=action)

    def focus(self, control):
        self.ask(op="focus", path=control.path)
