#!/usr/bin/env python3
"""The clipboard promise under one real Wayland compositor.

Drives the test build of the program (short clearing delay) and a small probe
client through a nested compositor: wl-paste reads the clipboard as any other
program would, a second probe plays the other application that copies, and
xdotool is the user's keyboard and mouse. Every case gets a fresh compositor.
Runs on harness.TestCase: cases that do not apply to the compositor are
skipped with the reason; a missing compositor or tool is a failure, never a
skip. Pick cases with unittest's -k.
"""

import argparse
import glob
import json
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import wlsession  # noqa: E402
from harness.wlsession import poll  # noqa: E402

HINT = "x-kde-passwordManagerHint"
MARKER = "application/x-lunotar-copy-"
# Where the program clears without the focus: data-control (sway, KWin) or
# the session's Xwayland (Mutter, GNOME Shell). weston offers neither, and
# there the focus rule stays.
IN_BACKGROUND = {"sway", "kwin", "mutter", "gnome-shell"}
# The compositors with a data-control protocol: ext-data-control-v1 (sway
# 1.12, KWin 6.7, which has no other), wlr-data-control (sway, KWin 5 and 6).
DATA_CONTROL = {"sway", "kwin"}
# In a WAYLAND_DEBUG log (libwayland writes object ids with @ up to 1.22, # since).
GLOBAL = re.compile(r'wl_registry[@#]\d+\.global\(\d+, "(ext|zwlr)_data_control_manager_v1"')
FOREIGN = "fremder Inhalt 42"
# The probe's delay in the race: short, so that hundreds of rounds fit.
RACE_DELAY_MS = 400
# What the race may lose at most, of rounds aimed into the clear itself: the
# protocol leaves a gap of about a round trip to the compositor, 0.05 ms wide
# here, in a clear of 0.4 ms (docs/clipboard-guarantees.md); generous, for a
# busy machine.
RACE_LOSS_BOUND = 0.25
# The status of a run whose only case could not run (ctest: skipped).
NOT_TESTED_STATUS = 77
PROBE_TEXT = "probe-geheim-7"


def other_keepers(own):
    """The clipboard histories of this user that run outside this session
    (another test's, another root's): wl-paste watchers and CopyQ servers
    other than the pids in `own`. The program names the first one it finds,
    whichever session it belongs to."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in own:
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                name = comm.read().strip()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
            if os.stat(f"/proc/{entry}").st_uid != os.getuid():
                continue
        except OSError:
            continue
        if (name == "wl-paste" and (b"--watch" in argv or b"-w" in argv)) or \
                (name == "copyq" and len([a for a in argv if a]) == 1):
            found.append(f"{entry} {b' '.join(argv).decode(errors='replace').strip()}")
    return found


def file_holds(path, text):
    """Whether the file holds `text`: as it stands, or in a JSON file as
    one of its strings (JSON escapes quotes, backslashes and, from Go, <, >
    and &, which passwords have)."""
    with open(path, "rb") as stored:
        content = stored.read()
    if text.encode() in content:
        return True
    if not path.endswith(".json"):
        return False
    try:
        value = json.loads(content)
    except ValueError:
        return False
    return text in (value if isinstance(value, list) else [value])


class UnansweringXServer:
    """An X display on an abstract socket (nothing in the file system) that
    accepts connections and never answers, not even the connection setup."""

    def __init__(self):
        self.sock = None
        self.connections = 0
        self.clients = []
        for number in range(700, 800):
            candidate = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                candidate.bind(f"\0/tmp/.X11-unix/X{number}")
            except OSError:
                candidate.close()
                continue
            candidate.listen(8)
            self.sock = candidate
            self.name = f":{number}"
            break
        if self.sock is None:
            raise CheckFailed("no free abstract X socket")
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            self.connections += 1
            self.clients.append(client)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()
        for client in self.clients:
            client.close()


class CheckFailed(AssertionError):
    """A check of the clipboard promise failed: a test failure, not an
    error of the harness."""


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


class Client:
    """A client of ours under test; its stdout is collected line by line."""

    def __init__(self, session, argv, extra_env=None):
        self.session = session
        self.lines = []
        # LUNOTAR_WAYLAND_LOG=1 adds the protocol of our clients to their
        # logs, for a look at a failure.
        log = os.environ.get("LUNOTAR_WAYLAND_LOG")
        extra = dict(extra_env or {})
        if log:
            extra["WAYLAND_DEBUG"] = "1"
        env = session.client_env(extra)
        self.process = session.spawn(argv, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode(errors="replace").strip())

    def send(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()

    def count(self, prefix):
        return sum(1 for line in list(self.lines) if line.startswith(prefix))

    def wait_for(self, prefix, timeout=10, after=0):
        return poll(lambda: self.count(prefix) > after, timeout)

    def exited(self, timeout):
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        self.session.stop(self.process)


class Program(Client):
    """The program's test build: copies with Ctrl+Shift+C, quits with Ctrl+Q."""

    def __init__(self, session, path, extra_env=None):
        super().__init__(session, [path], extra_env)

    def copy(self):
        self.session.key("ctrl+shift+c")

    def start_and_copy(self):
        """Copies until the copy shows up: the window has to be mapped and
        focused before the shortcut reaches it. Returns the copy's time."""
        def copied():
            check(self.process.poll() is None, "the program exited at start")
            try:
                self.refocus()
            except wlsession.SessionError:
                return None  # not mapped yet
            start = time.monotonic()
            self.copy()
            types = self.session.paste_types()
            return start if types and HINT in types else None
        start = poll(copied, 20, interval=0.3)
        if not start:
            self.session.save_screenshot("start")
        check(start, "the program's copy never reached the clipboard (window not focused?)")
        return start

    def refocus(self):
        self.session.refocus(self.process.pid)

    def close_window(self):
        self.session.close_focused_window(self.process.pid)

    def quit(self):
        """Ctrl+Q, again while it does not arrive (on weston the focus may
        still be on its way back from wl-paste)."""
        def ended():
            self.refocus()
            self.session.key("ctrl+q")
            return self.exited(2)
        check(poll(ended, 10, interval=0), "Ctrl+Q did not end the program")


class Probe(Client):
    def __init__(self, session, path, delay_ms, text=PROBE_TEXT):
        super().__init__(session, [path, "--delay-ms", str(delay_ms), "--text", text])
        check(self.wait_for("focus in", 15), "the probe window never got the focus")

    def copy_by_key(self):
        before = self.count("copied")
        self.session.key("c")
        check(self.wait_for("copied", 5, before), "the probe saw no key press")
        return time.monotonic()

    def focused(self):
        focus = [line for line in self.lines if line in ("focus in", "focus out")]
        return bool(focus) and focus[-1] == "focus in"

    def refocus(self):
        """As the session's refocus, for the probe, which has no tree: its
        own focus lines tell when weston, which leaves the focus nowhere
        after wl-paste, has given it back on Super+Tab."""
        if self.session.kind != "weston":
            return
        def back():
            if self.focused():
                return True
            self.session.key("super+Tab")
            return False
        check(poll(back, 10, interval=0.5), f"the probe did not get the focus back: {self.lines}")

    def status(self):
        before = self.count("status")
        self.send("status")
        check(self.wait_for("status", 5, before), "the probe gave no status")
        line = [line for line in self.lines if line.startswith("status")][-1]
        return dict(field.split("=") for field in line.split()[1:])


class WaylandClipboardTest(harness.TestCase):
    """One compositor per run (--compositor); cases that do not apply to it
    are skipped, each with the reason."""

    @classmethod
    def setUpClass(cls):
        # A missing compositor or tool fails the suite: never a skip.
        args = harness.options
        for program in ("Xvfb", "xdotool", "wl-paste", wlsession.COMPOSITORS[args.compositor]):
            wlsession.require(program)
        for path in (args.app, args.probe):
            if not os.access(path, os.X_OK):
                raise wlsession.SessionError(f"{path} is not built")

    def setUp(self):
        reason = self.reason_not_to_run(self._testMethodName)
        if reason:
            self.skipTest(reason)

    @property
    def args(self):
        return harness.options

    @property
    def delay(self):
        return self.args.clearing_delay_ms / 1000.0

    def session(self):
        return wlsession.Session(self.args.compositor)

    def wait_past_deadline(self, copied_at):
        # Nothing observable happens when a deadline leaves the clipboard
        # alone, so the case waits the delay out, with a margin.
        remaining = copied_at + self.delay + 1.0 - time.monotonic()
        if remaining > 0:
            time.sleep(remaining)

    def assert_empty(self, session, what, timeout=5):
        types = poll(lambda: session.paste_types() is None, timeout, interval=0.3)
        check(types, f"{what}: wl-paste still finds a selection: {session.paste_types()}"
                     f" {session.paste_text()!r}")

    def assert_empty_before_deadline(self, session, copied_at, what):
        """Empty before the copy's own deadline could have emptied it."""
        def empty():
            check(time.monotonic() < copied_at + self.delay,
                  f"{what}: still a selection when the deadline came: {session.paste_types()}")
            return session.paste_types() is None
        poll(empty, self.delay + 1, interval=0.1)

    def weston_limit(self, session, client, what):
        """weston withdraws our source while another client has the focus
        (when that client drops its offer of it) and then offers its own copy
        of our text: one type alone, no marker, served by weston. The program
        does not read an offer to tell it from another program's copy of one
        type (one that never answers would hold the window), so a deadline
        that waited for the focus finds no copy of ours and leaves it. What
        this checks: the clipboard holds our copy's text only as weston's
        one-type copy, nothing of ours is offered with the marker, and the
        window still answers. Stated in docs/clipboard-guarantees.md."""
        types = session.paste_types()
        if types is None:
            print(f"MEASURE weston {what}: empty", flush=True)
            return
        check(types == ["text/plain"], f"{what}: {types}")
        check(not any(kind.startswith(MARKER) for kind in types), f"{what}: {types}")
        check(client.process.poll() is None, f"{what}: the client exited")
        print(f"LIMIT weston {what}: weston's own copy of ours stays ({types})", flush=True)

    # -- the program ---------------------------------------------------------

    def test_copy_is_marked_secret(self):
        with self.session() as session:
            program = Program(session, self.args.app)
            program.start_and_copy()
            types = session.paste_types()
            check(types and HINT in types and "text/plain" in types,
                  f"types of our copy: {types}")
            check(session.paste_text(HINT) == "secret",
                  f"hint value: {session.paste_text(HINT)!r}")
            # The window opens with a password of 10 characters.
            text = session.paste_text()
            check(text and len(text) == 10 and text.isprintable(), f"copied text: {text!r}")

    def foreign_copy(self, session):
        """Another application copies with a key press of its own and keeps
        serving its copy. (wl-copy is no use here: Mutter does not give its
        surface the focus after our key presses and then refuses its copy.)"""
        other = Probe(session, self.args.probe, 600000, text=FOREIGN)
        other.copy_by_key()
        check(poll(lambda: session.paste_text() == FOREIGN, 5),
              "the other application did not take the clipboard")
        return other

    def test_foreign_copy_survives_deadline(self):
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            self.foreign_copy(session)
            self.wait_past_deadline(copied_at)
            check(session.paste_text() == FOREIGN,
                  f"the foreign copy was touched: {session.paste_types()}")
            check(program.process.poll() is None, "the program exited")

    def test_copy_after_clear_survives_deadline_and_quit(self):
        """Another application empties the clipboard (wl-copy --clear) and then
        copies; the other application empties first too, as ours does. (The
        copy itself is the probe's: wl-copy cannot copy on Mutter.)"""
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            session.run_client(["wl-copy", "--clear"])
            self.foreign_copy(session)
            self.wait_past_deadline(copied_at)
            check(session.paste_text() == FOREIGN,
                  f"our deadline touched the later copy: {session.paste_types()}")
            program.process.send_signal(signal.SIGTERM)
            check(program.exited(10), "SIGTERM did not end the program")
            check(session.paste_text() == FOREIGN, "quitting touched the later copy")

    def test_deadline_focused_empties(self):
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            program.refocus()
            self.wait_past_deadline(copied_at)
            self.assert_empty(session, "after the deadline, focused")
            # The compositor's own copy must not come back later either.
            time.sleep(0.5)
            self.assert_empty(session, "half a second later", timeout=0)

    def test_deadline_unfocused_empties_at_focus_in(self):
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            # Another window takes the focus until after the deadline.
            other = Probe(session, self.args.probe, 600000, text="anderes Fenster")
            self.wait_past_deadline(copied_at)
            program.refocus()
            if self.args.compositor == "weston":
                self.weston_limit(session, program, "after the deadline, focus back")
            else:
                self.assert_empty(session, "after the deadline, focus back")
            other.stop()

    def test_close_window_empties_focus_rule(self):
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            program.refocus()
            program.close_window()
            self.assert_empty_before_deadline(session, copied_at, "after closing the window")
            check(program.exited(self.delay + 10), "the program did not end after its window")
            self.assert_empty(session, "after the program ended", timeout=0)

    def test_close_with_unanswering_x_display_focus_rule(self):
        """DISPLAY names an X server that takes connections and never
        answers (a hung Xwayland): whether the clear could go through it was
        asked when the copy was taken, off the GUI thread, so the close
        neither asks it again nor waits for it."""
        with self.session() as session, UnansweringXServer() as display:
            program = Program(session, self.args.app, {"DISPLAY": display.name})
            copied_at = program.start_and_copy()
            program.refocus()
            program.close_window()
            self.assert_empty_before_deadline(session, copied_at, "after closing the window")
            check(program.exited(self.delay + 10), "the program did not end after its window")
            check(display.connections > 0, "the program never tried the X display")

    def in_rounds(self, one_round):
        """Runs `one_round(last)` until it shows something, at most three
        times: a round returns False when the machine was too slow for it to
        tell the program's doing from its deadline's (a step that took
        longer than the clearing delay), and the last one fails instead."""
        for attempt in range(3):
            if one_round(last=attempt == 2):
                return

    def in_time(self, copied_at, margin, what, last):
        """Whether the clearing deadline is still `margin` seconds away; on
        the last round a failure."""
        if time.monotonic() < copied_at + self.delay - margin:
            return True
        check(not last, f"{what} took longer than the clearing delay, three rounds running")
        print(f"NOTE {self.args.compositor}: {what} took longer than the clearing delay; "
              "once more", flush=True)
        return False

    def test_quit_empties(self):
        def one_round(last):
            with self.session() as session:
                program = Program(session, self.args.app)
                copied_at = program.start_and_copy()
                program.refocus()
                program.quit()
                if not self.in_time(copied_at, 0, "quitting", last):
                    return False
                self.assert_empty(session, "after quitting")
            return True
        self.in_rounds(one_round)

    def test_quit_leaves_foreign_copy(self):
        """Quitting by a signal, while the other application has the focus."""
        with self.session() as session:
            program = Program(session, self.args.app)
            program.start_and_copy()
            self.foreign_copy(session)
            program.process.send_signal(signal.SIGTERM)
            check(program.exited(10), "SIGTERM did not end the program")
            check(session.paste_text() == FOREIGN, "quitting touched the foreign copy")

    # -- the probe -----------------------------------------------------------

    def test_ignored_copy_is_never_cleared(self):
        """A copy without an input event carries a stale serial: the
        compositor keeps the other application's selection (or, on Mutter,
        refuses a copy from an unfocused client) while Qt claims ownership."""
        with self.session() as session:
            probe = Probe(session, self.args.probe, self.args.clearing_delay_ms)
            other = self.foreign_copy(session)
            before = probe.count("copied")
            probe.send("copy")
            check(probe.wait_for("copied", 5, before), "the probe did not copy")
            copied_at = time.monotonic()
            check(session.paste_text() == FOREIGN, "the compositor took a copy with a stale serial")
            check(probe.wait_for("deadline", self.delay + 10), "the deadline never came")
            self.wait_past_deadline(copied_at)
            status = probe.status()
            check(status["taken"] == "0", f"an ignored copy counted as taken: {status}")
            check(session.paste_text() == FOREIGN, "the foreign copy was erased")
            probe.send("quit")
            check(probe.exited(10), "the probe did not quit")
            check(session.paste_text() == FOREIGN, "quitting erased the foreign copy")
            other.stop()

    def test_probe_copy_is_taken_and_cleared(self):
        def one_round(last):
            with self.session() as session:
                probe = Probe(session, self.args.probe, self.args.clearing_delay_ms)
                copied_at = probe.copy_by_key()
                check(poll(lambda: probe.status()["taken"] == "1", 5),
                      f"the compositor's echo was not seen: {probe.status()}")
                check(session.paste_text() == PROBE_TEXT, "the probe's copy is not readable")
                # The deadline is the focused one only with the focus back
                # from wl-paste (weston leaves it nowhere now and then).
                probe.refocus()
                if not self.in_time(copied_at, 0.2, "getting the focus back from wl-paste", last):
                    return False
                check(probe.wait_for("deadline", self.delay + 10), "the deadline never came")
                self.wait_past_deadline(copied_at)
                self.assert_empty(session, f"probe, after the deadline (it said {probe.lines})")
            return True
        self.in_rounds(one_round)

    def test_probe_deadline_without_focus_waits_for_focus_in_focus_rule(self):
        """Without the focus the deadline leaves the clipboard alone (Mutter
        would refuse the clear and keep its own copy) and the clear follows
        at the next focus-in."""
        with self.session() as session:
            probe = Probe(session, self.args.probe, self.args.clearing_delay_ms)
            probe.copy_by_key()
            check(poll(lambda: probe.status()["taken"] == "1", 5),
                  f"the compositor's echo was not seen: {probe.status()}")
            other = Probe(session, self.args.probe, 600000, text="anderes Fenster")
            check(probe.wait_for("focus out", 5), "the other window did not take the focus")
            check(probe.wait_for("deadline", self.delay + 10), "the deadline never came")
            check(any(line.startswith("deadline pending=1") for line in probe.lines),
                  f"the deadline without focus did not wait: {probe.lines}")
            focus_ins = probe.count("focus in")
            # The other window stays, as in test_deadline_unfocused_empties_at_focus_in;
            # weston's window switcher brings the probe back, as a user would.
            def back():
                if probe.count("focus in") > focus_ins:
                    return True
                session.key("super+Tab")
                return False
            check(poll(back, 10, interval=0.5), "the focus did not come back")
            self.weston_limit(session, probe, "probe, after the focus came back")
            other.stop()

    # -- in the background ---------------------------------------------------

    def wait_until_empty_after_deadline(self, session, copied_at, what):
        """Polls from just before the deadline until the clipboard is empty;
        returns the time from the deadline to the first empty answer
        (wl-paste's own start-up included)."""
        deadline = copied_at + self.delay
        time.sleep(max(0.0, deadline - 0.3 - time.monotonic()))
        emptied = poll(lambda: time.monotonic() if session.paste_types() is None else None,
                       self.delay + 5, interval=0.05)
        check(emptied, f"{what}: still a selection: {session.paste_types()}")
        return emptied - deadline

    def test_deadline_empties_in_background(self):
        """Copy, another window takes the focus and keeps it: the clipboard
        is empty at the deadline, without our window getting it back."""
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            other = Probe(session, self.args.probe, 600000, text="anderes Fenster")
            latency = self.wait_until_empty_after_deadline(session, copied_at,
                                                           "deadline in the background")
            print(f"MEASURE {self.args.compositor} deadline-to-empty {latency * 1000:.0f} ms",
                  flush=True)
            # An empty clipboard before the deadline would be a clear that
            # did not wait for it.
            check(latency > -0.1, f"emptied {-latency:.2f} s before the deadline")
            # wl-paste takes the focus for a moment on Mutter; it comes back
            # to the other window, not to ours.
            check(poll(lambda: other.lines[-1] == "focus in", 3) and other.process.poll() is None,
                  f"the other window did not keep the focus: {other.lines}")
            time.sleep(0.5)
            self.assert_empty(session, "half a second later", timeout=0)

    def test_close_keeps_copy_until_deadline_in_background(self):
        """Copy, close, paste: the copy stays until its deadline, then it is
        emptied and the process exits."""
        def one_round(last):
            with self.session() as session:
                # The tree shows when the window has gone (see close_focused_window).
                session.start_accessibility()
                program = Program(session, self.args.app)
                copied_at = program.start_and_copy()
                text = session.paste_text()
                program.refocus()
                program.close_window()
                # The window is gone a moment after Alt+F4; the exit after the
                # deadline below shows that it went.
                time.sleep(1)
                if not self.in_time(copied_at, 0.5, "the close", last):
                    return False
                check(session.paste_text() == text, "the copy went with the window")
                check(program.process.poll() is None, "the process did not wait for the deadline")
                self.wait_until_empty_after_deadline(session, copied_at, "after the close")
                # A wait for the exit, not a measure of it (a busy machine took
                # over 5 s once).
                check(program.exited(15), "the program did not exit after its deadline")
            return True
        self.in_rounds(one_round)

    def test_probe_deadline_without_focus_clears_in_background(self):
        with self.session() as session:
            probe = Probe(session, self.args.probe, self.args.clearing_delay_ms)
            copied_at = probe.copy_by_key()
            check(poll(lambda: probe.status()["taken"] == "1", 5),
                  f"the compositor's echo was not seen: {probe.status()}")
            other = Probe(session, self.args.probe, 600000, text="anderes Fenster")
            check(probe.wait_for("focus out", 5), "the other window did not take the focus")
            check(probe.wait_for("deadline", self.delay + 10), "the deadline never came")
            deadline = [line for line in probe.lines if line.startswith("deadline")][-1]
            check(deadline.startswith("deadline pending=0"),
                  f"the deadline without focus waited: {probe.lines}")
            latency = self.wait_until_empty_after_deadline(session, copied_at, "probe, unfocused")
            print(f"MEASURE {self.args.compositor} probe: the clear held the event loop "
                  f"{deadline.split('ms=')[1].split()[0]} ms; deadline to empty "
                  f"{latency * 1000:.0f} ms",
                  flush=True)
            check(probe.count("focus in") == 1, f"the probe got the focus back: {probe.lines}")
            other.stop()

    def test_deadline_in_background_clears_through_data_control(self):
        """The clear without the focus goes through the data-control protocol
        the compositor offers, ext-data-control-v1 first: the program's own
        protocol log says which globals it was offered and which device
        withdrew the selection."""
        with self.session() as session:
            program = Program(session, self.args.app, {"WAYLAND_DEBUG": "1"})
            copied_at = program.start_and_copy()
            other = Probe(session, self.args.probe, 600000, text="anderes Fenster")
            self.wait_until_empty_after_deadline(session, copied_at, "through data-control")
            other.stop()
            log = session.processes.log_text(program.process)
            offered = set(GLOBAL.findall(log))
            check(offered, "the compositor offered no data-control protocol")
            expected = "ext" if "ext" in offered else "zwlr"
            cleared = re.findall(r"-> (ext|zwlr)_data_control_device_v1[@#]\d+\.set_selection\(nil\)",
                                 log)
            check(cleared, f"no data-control device withdrew the selection (offered: {sorted(offered)})")
            check(set(cleared) == {expected},
                  f"cleared through {sorted(set(cleared))}, offered {sorted(offered)}")
            print(f"MEASURE {self.args.compositor} clear in the background through "
                  f"{expected}-data-control (offered: {', '.join(sorted(offered))})", flush=True)

    def test_probe_selection_never_reaches_primary(self):
        """A text field's selection is offered as the primary selection in
        the key press that makes it; ours is withdrawn at once, so no other
        program can paste it with a middle click."""
        with self.session() as session:
            probe = Probe(session, self.args.probe, self.args.clearing_delay_ms)
            before = probe.count("selected")
            session.key("s")
            check(probe.wait_for("selected", 5, before), "the probe saw no key press")
            result = session.run_client(["wl-paste", "--primary", "--no-newline"], timeout=5)
            check("markiert" not in result.stdout,
                  f"our selection is in the primary selection: {result.stdout!r}")

    # -- a clipboard owner that never answers ---------------------------------

    def copy_with_tree(self, session):
        """Starts the program with an accessibility tree and copies; returns
        the tree, the program and the copy's time. The separator field,
        whose question for the clipboard's types froze the window on X11,
        exists in the starting mode too."""
        tree = session.start_accessibility()
        program = Program(session, self.args.app)
        tree.find("Kopieren", role="push button", pid=program.process.pid, timeout=30)
        return tree, program, program.start_and_copy()

    def tree_latencies(self, tree, pid, until):
        """Asks the program's window through its accessibility tree, which
        its main thread serves, every 0.2 s until `until`; returns the times
        in ms. The window alone: a few calls, each answered by the program's
        main thread, so that what is timed is that thread and not a walk over
        the whole tree."""
        latencies = []
        while time.monotonic() < until:
            started = time.monotonic()
            found = tree.controls(**wlsession.MAIN_WINDOW, pid=pid)
            latencies.append((time.monotonic() - started) * 1000)
            check(found, f"the program's window left the tree after {latencies} ms")
            time.sleep(0.2)
        return latencies

    def test_hung_single_type_owner_at_deadline_and_quit(self):
        """Another program copies with one text type alone (the shape of
        weston's and Mutter's own copies) and then never answers. Our
        deadline and our quit decide without asking it for its data: the
        window keeps answering, the quit is not held, and its copy stays."""
        def one_round(last):
            with self.session() as session:
                tree, program, copied_at = self.copy_with_tree(session)
                pid = program.process.pid
                if self.args.racer:
                    # Through data-control: ours keeps the focus.
                    other = Client(session, [self.args.racer])
                    check(other.wait_for("ready", 10),
                          f"the other program did not start: {other.lines}")
                    other.send("hold")
                    check(other.wait_for("held", 5), "the other program did not copy")
                else:
                    other = Probe(session, self.args.probe, 600000, text=FOREIGN)
                    before = other.count("copied single")
                    session.key("h")
                    check(other.wait_for("copied single", 5, before),
                          "the other program did not copy")
                check(poll(lambda: session.paste_types() == ["text/plain;charset=utf-8"], 5),
                      f"the other program's copy has other types: {session.paste_types()}")
                if not self.args.racer:
                    # Its window goes, so that ours has the focus again, and sees
                    # the other program's offer, at the deadline and at the quit.
                    check(other.wait_for("hidden", 5),
                          f"the other program's window did not go: {other.lines}")
                os.killpg(other.process.pid, signal.SIGSTOP)
                try:
                    program.refocus()
                    # Mutter gives it back by itself once the other window has
                    # gone; a nested Mutter on a busy machine can take seconds.
                    def focus_back():
                        return poll(lambda: "active" in session.main_window(pid).states, 10,
                                    interval=0.2)
                    back = focus_back()
                    for _ in range(2):
                        if back or self.args.racer:
                            break
                        # GNOME Shell on a busy machine now and then leaves the
                        # minimise undone (the other window stays, focused):
                        # the other program asks again, and is stopped again.
                        print(f"NOTE {self.args.compositor}: the other window stayed; "
                              "asked to minimise again", flush=True)
                        os.killpg(other.process.pid, signal.SIGCONT)
                        before = other.count("hidden")
                        other.send("minimise")
                        check(other.wait_for("hidden", 5, before),
                              f"the other program's window did not go: {other.lines}")
                        os.killpg(other.process.pid, signal.SIGSTOP)
                        back = focus_back()
                    if not back:
                        windows = [(c.name, sorted(c.states)) for c in tree.controls(depth=1)]
                        session.save_screenshot("hung-owner-focus")
                        check(False, "our window did not get the focus back; the windows: "
                                     f"{windows}")
                    # The measure below spans the deadline: the focus has to
                    # be back before it.
                    if not self.in_time(copied_at, 0.5, "giving our window the focus back", last):
                        return False
                    check(session.paste_types() == ["text/plain;charset=utf-8"],
                          f"the other program's copy went by itself: {session.paste_types()}")
                    latencies = self.tree_latencies(tree, pid, copied_at + self.delay + 2)
                    started = time.monotonic()
                    program.quit()
                    quit_ms = (time.monotonic() - started) * 1000
                finally:
                    os.killpg(other.process.pid, signal.SIGCONT)
                print(f"MEASURE {self.args.compositor} hung single-type owner: tree answered in "
                      f"{min(latencies):.0f}-{max(latencies):.0f} ms across the deadline; "
                      f"Ctrl+Q to exit {quit_ms:.0f} ms", flush=True)
                # As generous as the case below: what it tells apart is an answer
                # from a window held for Qt's one-second wait on the owner.
                check(max(latencies) < 800, f"answers took {latencies} ms")
                check(quit_ms < 900, f"the quit took {quit_ms:.0f} ms")
                # weston hands the other copy on to its own copy when a client
                # that received it goes (ours, at the exit), and that copy was
                # made while the owner was stopped: only elsewhere is the text
                # itself still there to compare.
                if self.args.compositor != "weston":
                    text = session.paste_text("text/plain;charset=utf-8")
                    check(text == FOREIGN, f"the other program's copy was erased: {text!r}")
                other.stop()
            return True
        self.in_rounds(one_round)

    def test_hung_owner_keeps_window_answering_sway(self):
        """Another program takes the clipboard and then never answers (a
        wl-copy stopped with SIGSTOP, as at a breakpoint). The program must
        go on answering: asked through its accessibility tree, which its
        main thread serves, as a screen reader would ask it."""
        with self.session() as session:
            # Our copy's deadline comes while the owner hangs: the clear
            # must not wait on it either.
            tree, program, copied_at = self.copy_with_tree(session)
            pid = program.process.pid
            owner = session.spawn([wlsession.require("wl-copy"), "--foreground", FOREIGN],
                                  env=session.client_env(), name="wl-copy")
            check(poll(lambda: session.paste_types() is not None, 5),
                  "wl-copy did not take the clipboard")
            os.killpg(owner.pid, signal.SIGSTOP)
            try:
                latencies = self.tree_latencies(tree, pid, copied_at + self.delay + 2)
            finally:
                os.killpg(owner.pid, signal.SIGCONT)
            print(f"MEASURE {self.args.compositor} hung owner: tree answered in "
                  f"{min(latencies):.0f}-{max(latencies):.0f} ms", flush=True)
            # Generous, as in tests/app/hung_owner_test.py, for a busy
            # machine: each question passes through the accessibility bus and
            # its helper (about 60 ms here). What it tells apart is an answer
            # from a window held for Qt's one-second wait on the owner's data.
            check(max(latencies) < 800, f"answers took {latencies} ms")

    # -- clipboard managers of sway ------------------------------------------

    def manager_takes_over(self, name, watch, history, stored, notice=None):
        """A manager that keeps copies runs as its users run it on sway,
        with a HOME of its own. After our deadline the clipboard must not
        hold our text under anyone's name, the manager's own re-offer
        included; a control copy shows that the manager records at all.
        Where the manager kept our copy in its history, the window says so,
        and only there."""
        if not shutil.which(name):
            self.skipTest(f"NOT TESTED: {name} is not installed (Debian packages it from 13 "
                          "on)")
        with self.session() as session, tempfile.TemporaryDirectory() as home:
            os.makedirs(os.path.join(home, ".local", "share"))
            env = session.client_env({"HOME": home, "XDG_CACHE_HOME": os.path.join(home, "cache"),
                                      "XDG_DATA_HOME": os.path.join(home, "data")})
            manager = session.spawn(watch, env=env, name=name)
            control = f"Kontrolle {os.getpid()}"
            copier = session.spawn([wlsession.require("wl-copy"), "--foreground", control],
                                   env=env, name="wl-copy")
            if not poll(lambda: control in history(session, env), 10):
                # Before our program runs: the manager does not work here
                # (CopyQ 10's Wayland mode on a headless sway), nothing of ours.
                self.skipTest(f"NOT TESTED: {name} did not record another program's copy "
                              f"(wl-copy): {history(session, env)!r}")
            session.stop(copier)
            tree = session.start_accessibility()
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            secret = session.paste_text()
            # clipman re-offers what it stored with a wl-copy of its own, a
            # moment after our copy: the hint and our marker are gone then.
            seen = []
            def re_offered():
                types = session.paste_types()
                seen.append(types)
                return types is not None and HINT not in types
            taken_over = poll(re_offered, 2, interval=0.05)
            self.wait_until_clear_of(session, secret, copied_at, name)
            in_history = secret in history(session, env)
            others = other_keepers({manager.pid})
            notice = notice or (f"{name} speichert alles, was du kopierst, auch diese Kopie. "
                                f"Abschalten lässt sich das dort, wo deine Sitzung {name} "
                                "startet.")
            shown = bool(tree.controls(name=notice, pid=program.process.pid))
            others += other_keepers({manager.pid})
            if others:
                # The window may name one of them instead: nothing to check.
                print(f"NOT CHECKED: the window's notice, as histories of other sessions run: "
                      f"{sorted(set(others))}", flush=True)
            else:
                check(shown == in_history,
                      f"{name} {'kept' if in_history else 'did not keep'} our copy, and the "
                      f"window {'says so' if shown else 'does not say so'}: "
                      f"{tree.describe(program.process.pid)}")
            check(manager.poll() is None, f"{name} exited")
            session.stop(manager)
            on_disk = any(file_holds(path, secret) for path in stored(home)
                          if os.path.isfile(path))
            print(f"MEASURE {self.args.compositor} {name}: re-offered our copy: "
                  f"{'yes' if taken_over else 'no'} ({seen[-1]}); clipboard after the deadline: "
                  f"{session.paste_types()}; password in its history: "
                  f"{'yes' if in_history else 'no'}; on disk: {'yes' if on_disk else 'no'}; "
                  f"the window's notice: {'yes' if shown else 'no'}",
                  flush=True)

    def wait_until_clear_of(self, session, secret, copied_at, what):
        """From the deadline on, the clipboard must stop holding `secret`
        (whoever offers it) within a few seconds, and stay so."""
        deadline = copied_at + self.delay
        time.sleep(max(0.0, deadline - time.monotonic()))
        gone = poll(lambda: session.paste_text() != secret, 5, interval=0.1)
        check(gone, f"{what}: the clipboard still holds our text after the deadline "
                    f"({session.paste_types()})")
        time.sleep(0.5)
        check(session.paste_text() != secret, f"{what}: our text came back")

    def test_reoffer_of_our_text_is_emptied_at_deadline_sway(self):
        """What clipman does with its own wl-copy, and what a manager that
        restores its last entry does: another program offers our very text
        in place of our copy, without the hint or the marker. At the
        deadline that offer is read off the GUI thread, found to be our text
        by its digest and emptied; the same done with another text stays."""
        # (our text?, the window closed after the re-offer?)
        for text_is_ours, close in ((True, False), (False, False), (True, True)):
            self.in_rounds(lambda last: self.reoffer_round(text_is_ours, close, last))

    def reoffer_round(self, text_is_ours, close, last):
        """One round of the re-offer case; False when the other program's
        copy came too late to stand before our deadline (a busy machine can
        start wl-copy seconds late), so that the round shows nothing."""
        with self.session() as session:
            program = Program(session, self.args.app)
            copied_at = program.start_and_copy()
            secret = session.paste_text()
            offered = secret if text_is_ours else secret + "x"
            session.spawn([wlsession.require("wl-copy"), "--foreground", offered],
                          env=session.client_env(), name="wl-copy")
            taken = poll(lambda: HINT not in (session.paste_types() or [HINT]), 5)
            if not last and (not taken or time.monotonic() > copied_at + self.delay - 0.5):
                return False
            check(taken, f"wl-copy did not take the clipboard: {session.paste_types()}")
            if close:
                # The process stays for the deadline's check, as it does
                # for a copy of its own.
                program.close_window()
                time.sleep(1)
                check(program.process.poll() is None, "the process did not wait")
            if text_is_ours:
                self.wait_until_clear_of(session, secret, copied_at, "our text re-offered")
            else:
                self.wait_past_deadline(copied_at)
                check(session.paste_text() == offered,
                      f"another text was touched: {session.paste_types()}")
            if close:
                check(program.exited(15), "the program did not exit after its deadline")
            else:
                check(program.process.poll() is None, "the program exited")
        return True

    def test_clipman_sway(self):
        self.manager_takes_over(
            "clipman", ["wl-paste", "-t", "text", "--watch", "clipman", "store"],
            lambda session, env: session.processes.run(
                ["clipman", "pick", "-t", "STDOUT"], env=env).stdout,
            # Under XDG_DATA_HOME where it is set, as it is here.
            lambda home: [os.path.join(home, "data", "clipman.json"),
                          os.path.join(home, ".local", "share", "clipman.json")])

    def test_cliphist_sway(self):
        self.manager_takes_over(
            "cliphist", ["wl-paste", "--watch", "cliphist", "store"],
            lambda session, env: session.processes.run(["cliphist", "list"], env=env).stdout,
            lambda home: [os.path.join(home, "cache", "cliphist", "db")])

    def test_copyq_sway(self):
        """CopyQ reads the clipboard by itself, in its Wayland mode as on
        X11; before 8.0 it keeps copies with the hint."""
        def history(session, env):
            items = []
            for row in range(5):
                result = session.processes.run(["copyq", "read", str(row)], env=env)
                items.append(result.stdout)
            return "\n".join(items)
        self.manager_takes_over(
            "copyq", ["copyq"], history,
            lambda home: glob.glob(os.path.join(home, ".config", "copyq", "copyq_tab_*.dat")),
            notice="CopyQ speichert alles, was du kopierst, auch diese Kopie. "
                   "Abschalten lässt sich das in CopyQ.")

    # -- the race of a deadline against another program's copy ---------------

    def test_deadline_race_data_control(self):
        """Another program copies (data-control, no focus needed) at moments
        aimed at our deadline's clear, round after round. The protocol has no
        clear that holds only while the selection is still ours; what is
        measured is how often the other copy is lost all the same."""
        rounds = self.args.race_rounds
        with self.session() as session:
            racer = Client(session, [self.args.racer])
            check(racer.wait_for("ready", 10), f"the racer did not start: {racer.lines}")
            probe = Probe(session, self.args.probe, RACE_DELAY_MS)
            rng = random.Random(20270103)
            start_delays, durations, lost, deltas = [], [], [], []
            for index in range(rounds):
                before_copy, before_deadline = probe.count("copied"), probe.count("deadline")
                before_round = racer.count("round")
                session.key("c")
                check(probe.wait_for("copied", 5, before_copy), "the probe saw no key press")
                copied_at = int([line for line in probe.lines
                                 if line.startswith("copied at=")][-1].split("=")[1])
                check(poll(lambda: probe.status()["taken"] == "1", 5),
                      f"round {index}: the echo was not seen: {probe.status()}")
                # Aimed into the clear itself: from where the clears of the
                # rounds so far began, into their own length.
                start = statistics.median(start_delays) if start_delays else RACE_DELAY_MS * 1e6
                length = statistics.median(durations) if durations else 2e6
                aim = copied_at + int(start + rng.uniform(0.0, 1.2) * length)
                racer.send(f"at {aim}")
                check(probe.wait_for("deadline", 5, before_deadline), "the deadline never came")
                check(racer.wait_for("round", 5, before_round), "the racer did not report")
                deadline = [line for line in probe.lines if line.startswith("deadline")][-1]
                fields = dict(field.split("=") for field in deadline.split()[1:])
                started = int(fields["at"])
                start_delays.append(started - copied_at)
                durations.append(float(fields["ms"]) * 1e6)
                result = [line for line in racer.lines if line.startswith("round")][-1]
                sent = int(result.split()[1].split("=")[1])
                deltas.append((sent - started) / 1e6)
                if result.endswith("lost"):
                    lost.append((sent - started) / 1e6)
            # The band in which copies were lost, and how many rounds fell
            # in it: the share lost there is the chance of a copy that meets
            # the gap.
            band = [delta for delta in deltas if lost and min(lost) <= delta <= max(lost)]
            print(f"MEASURE {self.args.compositor} deadline race: {len(band)} of {rounds} "
                  f"rounds sent in the band where copies were lost, {len(lost)} of them lost",
                  flush=True)
            print(f"MEASURE {self.args.compositor} deadline race: {len(lost)} of {rounds} "
                  f"foreign copies lost; the clear took {statistics.median(durations) / 1e6:.2f} ms "
                  f"(median); foreign copies sent {min(deltas):.2f}..{max(deltas):.2f} ms after "
                  f"the clear began; lost ones at {sorted(round(x, 3) for x in lost)} ms",
                  flush=True)
            check(len(lost) <= RACE_LOSS_BOUND * rounds,
                  f"{len(lost)} of {rounds} lost, more than the bound {RACE_LOSS_BOUND:.0%}")

    def reason_not_to_run(self, name):
        """Why the case does not run in this run; None when it does."""
        compositor = self.args.compositor
        if name in ("test_clipman_sway", "test_cliphist_sway", "test_copyq_sway"):
            manager = name.split("_")[1]
            return None if self.args.manager == manager else f"only with --manager {manager}"
        if self.args.manager:
            return "only the manager's case runs"
        if name == "test_deadline_race_data_control":
            if self.args.race_rounds <= 0:
                return "only with --race-rounds"
            return None if compositor in DATA_CONTROL else "no data-control"
        if self.args.race_rounds > 0:
            return "only the race runs"
        if name.endswith("_data_control") and compositor not in DATA_CONTROL:
            return "no data-control"
        if name.endswith("_sway") and compositor != "sway":
            return "sway only"
        if name.endswith("_in_background") and compositor not in IN_BACKGROUND:
            return f"{compositor} has no route to clear in the background"
        if name.endswith("_focus_rule") and compositor in IN_BACKGROUND:
            return f"{compositor} clears in the background"
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--compositor", required=True, choices=sorted(wlsession.COMPOSITORS))
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--clearing-delay-ms", type=int, required=True)
    parser.add_argument("--racer", help="the data-control client that races our deadline")
    parser.add_argument("--manager", help="run only the case of this clipboard manager")
    parser.add_argument("--race-rounds", type=int, default=0,
                        help="run only the deadline race, this many rounds")
    # A run whose cases were all skipped (a manager that is not installed)
    # is shown skipped by ctest (SKIP_RETURN_CODE), never passed.
    harness.main(parser, skip_status=NOT_TESTED_STATUS)


if __name__ == "__main__":
    main()
