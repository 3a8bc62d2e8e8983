#!/usr/bin/env python3
"""The program's copies against a real clipboard manager on X11.

Every case gets its own Xvfb, its own session bus and a fresh manager with an
empty home of its own. xclip reads the clipboard and plays the other program
whose copy the manager must take (so that a manager that keeps nothing cannot
pass); xdotool presses the keys. The manager's history is read through its
own command interface. Exits non-zero when a case fails or anything needed is
missing: a manager that does not start is a failure, never a skip.
"""

import argparse
import ast
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HINT = "x-kde-passwordManagerHint"
DISPLAY_RANGE = range(260, 290)


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def poll(predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def require(program):
    path = shutil.which(program)
    if path is None:
        raise CheckFailed(f"{program} is not installed (see scripts/packages/test.txt)")
    return path


class Desktop:
    """An Xvfb, a session bus and everything started on them. Each process
    leads a process group of its own and is stopped by that group's id."""

    def __init__(self):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="lunotar-manager-")
        os.chmod(self.home, 0o700)
        self.env = None

    def spawn(self, argv, env=None, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=env or self.env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def stop(self, process, grace=3):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        process.wait()
        if process in self.processes:
            self.processes.remove(process)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for process in reversed(list(self.processes)):
            self.stop(process)
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                              "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_RUNTIME_DIR=self.home, QT_QPA_PLATFORM="xcb", KDE_DEBUG="1")
        env["DISPLAY"] = self.start_xvfb(env)
        read_end, write_end = os.pipe()
        self.spawn([require("dbus-daemon"), "--session", "--nofork", "--nopidfile",
                    f"--print-address={write_end}"], env=env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as answer:
            address = answer.readline().strip()
        check(address, "the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env = env

    def start_xvfb(self, env):
        for number in DISPLAY_RANGE:
            if os.path.exists(f"/tmp/.X{number}-lock") or \
                    os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            read_end, write_end = os.pipe()
            process = self.spawn([require("Xvfb"), f":{number}", "-screen", "0", "1280x800x24",
                                  "-nolisten", "tcp", "-displayfd", str(write_end)],
                                 env=env, pass_fds=(write_end,))
            os.close(write_end)
            with os.fdopen(read_end) as ready:
                if ready.readline().strip() == str(number):
                    return f":{number}"
            self.stop(process)
        raise CheckFailed("no free X display")

    def run(self, argv, timeout=10, input_text=None):
        process = self.spawn(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        try:
            out, _ = process.communicate(input_text.encode() if input_text else None, timeout)
        except subprocess.TimeoutExpired:
            self.stop(process)
            raise CheckFailed(f"{' '.join(argv)} did not finish within {timeout} s")
        self.processes.remove(process)
        return process.returncode, out.decode(errors="replace")

    # -- the clipboard, as any other program sees it ---------------------------

    def targets(self):
        code, out = self.run([require("xclip"), "-o", "-selection", "clipboard",
                              "-t", "TARGETS"])
        return out.split() if code == 0 else []

    def text(self):
        code, out = self.run([require("xclip"), "-o", "-selection", "clipboard"])
        return out if code == 0 else None

    def foreign_copy(self, text):
        """xclip serves its copy in the foreground until it is stopped."""
        process = self.spawn([require("xclip"), "-quiet", "-selection", "clipboard", "-i"],
                             stdin=subprocess.PIPE)
        process.stdin.write(text.encode())
        process.stdin.close()
        check(poll(lambda: self.text() == text, 5), "xclip's copy is not on the clipboard")
        return process

    # -- the program -----------------------------------------------------------

    def xdotool(self, *args):
        return self.run([require("xdotool")] + list(args))

    def start_program(self, path):
        program = self.spawn([path])
        # A search fails at once when a window it walks goes away meanwhile,
        # so it is tried again until the window shows.
        deadline = time.monotonic() + 30
        while True:
            code, out = self.xdotool("search", "--sync", "--onlyvisible", "--pid",
                                     str(program.pid), "--name", "^Lunotar$")
            if code == 0 and out.split():
                return program, out.split()[0]
            check(time.monotonic() < deadline, "the program's window did not show")
            time.sleep(0.1)

    def press(self, window, keys):
        # No window manager: nothing else gives the window the focus.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--window", window, keys)
        # A shortcut that closes the window makes xdotool fail on the release,
        # which would leave the keys down in the server.
        self.xdotool("keyup", keys)

    def copy(self, window, before=None):
        """Presses the copy shortcut until our copy (one with the hint, other
        than `before`) is there: right after the window shows, the program
        may still be loading its views."""
        def copied():
            started = time.monotonic()
            self.press(window, "ctrl+shift+c")
            if poll(lambda: HINT in self.targets() and self.text() != before, 1):
                return started
            return None
        started = poll(copied, 15, interval=0)
        check(started, "the program's copy is not on the clipboard")
        return started, self.text()


class Klipper:
    """KDE's clipboard manager, standalone."""

    name = "klipper"
    # It honours the password manager hint.
    keeps_hinted_copies = False

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = desktop.spawn([require("klipper")])
        check(poll(lambda: self.history() is not None, 20), "Klipper did not come up on the bus")

    def history(self):
        code, out = self.desktop.run(
            [require("gdbus"), "call", "--session", "--dest", "org.kde.klipper",
             "--object-path", "/klipper", "--method",
             "org.kde.klipper.klipper.getClipboardHistoryMenu"])
        if code != 0:
            return None
        # GVariant text: (['a', 'b'],) or (@as [],)
        return list(ast.literal_eval(out.strip().replace("@as ", ""))[0])

    def quit(self):
        self.desktop.stop(self.process)

    def stored(self):
        """What it wrote to disk, read after it has quit."""
        folder = os.path.join(self.desktop.home, "data", "klipper")
        contents = b""
        for root, _, files in os.walk(folder):
            for name in files:
                with open(os.path.join(root, name), "rb") as file:
                    contents += file.read()
        return contents


class CopyQ:
    """CopyQ's server, driven through its command line."""

    name = "copyq"
    # CopyQ 6.4 (Debian 12) keeps content that carries the hint; later
    # releases leave it out.
    keeps_hinted_copies = True

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = desktop.spawn([require("copyq")])
        # The server answers before its clipboard monitor (a process of its
        # own) runs.
        check(poll(lambda: self.desktop.run([require("copyq"), "monitoring"])[1].strip() == "true",
                   20), "CopyQ's server did not come up")

    def history(self):
        code, out = self.desktop.run([require("copyq"), "count"])
        if code != 0:
            return None
        entries = []
        for row in range(int(out.strip() or 0)):
            code, text = self.desktop.run([require("copyq"), "read", str(row)])
            if code != 0:
                return None
            entries.append(text)
        return entries

    def quit(self):
        self.desktop.run([require("copyq"), "exit"])
        if self.process.poll() is None and not poll(lambda: self.process.poll() is not None, 5):
            self.desktop.stop(self.process)

    def stored(self):
        contents = b""
        for root, _, files in os.walk(self.desktop.home):
            for name in files:
                try:
                    with open(os.path.join(root, name), "rb") as file:
                        contents += file.read()
                except OSError:
                    pass
        return contents


class KlipperOnKWin:
    """Klipper inside a KWin Wayland session (KWin nested in Xvfb, as in the
    Wayland suite), where it watches the clipboard through KWin's
    data-control protocol. The session and the program's helpers come from
    the Wayland suite."""

    name = "klipper-kwin"

    def __init__(self, args):
        tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
        sys.path.insert(0, os.path.join(tests, "wayland"))
        sys.path.insert(0, tests)
        import wayland_clipboard_test  # noqa: E402
        from harness import wlsession  # noqa: E402
        self.wayland = wayland_clipboard_test
        self.wlsession = wlsession
        self.args = args
        self.delay = args.clearing_delay_ms / 1000.0
        self.notes = []

    def start_klipper(self, session):
        home = session.private_folder()
        env = session.client_env({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                                  "XDG_DATA_HOME": os.path.join(home, "data"),
                                  "KDE_DEBUG": "1"})
        env.pop("DISPLAY", None)  # a Wayland client only
        read_end, write_end = os.pipe()
        session.spawn([require("dbus-daemon"), "--session", "--nofork", "--nopidfile",
                       f"--print-address={write_end}"], env=env, pass_fds=(write_end,),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as answer:
            env["DBUS_SESSION_BUS_ADDRESS"] = answer.readline().strip()
        check(env["DBUS_SESSION_BUS_ADDRESS"], "the session bus did not start")
        session.spawn([require("klipper")], env=env, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL)
        self.bus_env = env
        self.home = home
        check(poll(lambda: self.history() is not None, 20), "Klipper did not come up on KWin")

    def history(self):
        result = subprocess.run(
            [require("gdbus"), "call", "--session", "--dest", "org.kde.klipper",
             "--object-path", "/klipper", "--method",
             "org.kde.klipper.klipper.getClipboardHistoryMenu"],
            env=self.bus_env, capture_output=True, text=True, timeout=10, check=False)
        if result.returncode != 0:
            return None
        return list(ast.literal_eval(result.stdout.strip().replace("@as ", ""))[0])

    def control_copy(self, session):
        def taken():
            text = "kontrolle-" + secrets.token_hex(4)
            other = session.spawn([require("wl-copy"), "--foreground", text],
                                  env=session.client_env(), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            try:
                return text if poll(lambda: contains(self.history(), text), 2) else None
            finally:
                session.stop(other)
        text = poll(taken, 20, interval=0)
        check(text, f"Klipper did not take an ordinary copy: {self.history()}")
        return text

    def test_klipper_on_kwin(self):
        with self.wlsession.Session("kwin") as session:
            self.start_klipper(session)
            control = self.control_copy(session)
            program = self.wayland.Program(session, self.args.app)
            copied_at = program.start_and_copy()
            ours = session.paste_text()
            check(ours and len(ours) == 10, f"copied text: {ours!r}")
            time.sleep(1.5)
            check(not contains(self.history(), ours), "while offered: our copy is in the history")
            remaining = copied_at + self.delay + 1 - time.monotonic()
            if remaining > 0:
                time.sleep(remaining)
            # Klipper puts its newest entry back on an emptied clipboard.
            check(session.paste_text() != ours, "our copy is on the clipboard after the deadline")
            check(not contains(self.history(), ours), "after the deadline: our copy is in the history")
            program.quit()
            time.sleep(1)
            check(session.paste_text() != ours, "our copy is on the clipboard after quitting")
            check(not contains(self.history(), ours), "after quitting: our copy is in the history")
            check(contains(self.history(), control), "the control copy left the history")

    def run(self):
        started = time.monotonic()
        try:
            self.test_klipper_on_kwin()
        except (CheckFailed, self.wlsession.SessionError, self.wayland.CheckFailed) as error:
            print(f"FAIL {self.name} test_klipper_on_kwin: {error}", flush=True)
            return 1
        print(f"PASS {self.name} test_klipper_on_kwin ({time.monotonic() - started:.1f} s)",
              flush=True)
        return 0


MANAGERS = {"klipper": Klipper, "copyq": CopyQ, "klipper-kwin": KlipperOnKWin}


def contains(entries, text):
    return any(text in entry for entry in entries)


class Suite:
    def __init__(self, args):
        self.args = args
        self.manager = MANAGERS[args.manager]
        self.delay = args.clearing_delay_ms / 1000.0
        self.notes = []

    def test_foreign_copy_enters_history(self):
        """The control: an ordinary copy does reach the history, so the
        manager really watches this clipboard."""
        with Desktop() as desktop:
            manager = self.manager(desktop)
            self.control_copy(desktop, manager)
            manager.quit()

    def control_copy(self, desktop, manager):
        """Copies with xclip until the manager has the copy in its history.
        Again and again, because a manager may start watching a moment after
        it answers (CopyQ's monitor is a process of its own)."""
        def taken():
            # A new text each time: CopyQ passes over what was on the
            # clipboard when its monitor started.
            text = "kontrolle-" + secrets.token_hex(4)
            other = desktop.foreign_copy(text)
            try:
                return text if poll(lambda: contains(manager.history(), text), 2) else None
            finally:
                desktop.stop(other)
        text = poll(taken, 20, interval=0)
        check(text, f"the manager did not take an ordinary copy: {manager.history()}")
        return text

    def expect_kept(self, entries, secret, when):
        kept = contains(entries, secret)
        if self.manager.keeps_hinted_copies:
            check(kept, f"{when}: the manager no longer keeps our copy (update the known limit)")
        else:
            check(not kept, f"{when}: our copy is in the manager's history")

    def test_history_of_our_copies(self):
        """Our copies stay out of the history (or, for a manager that is
        known to keep them, are kept), checked while offered, at the
        deadline, after quitting, and in what the manager stores on disk."""
        with Desktop() as desktop:
            manager = self.manager(desktop)
            control = self.control_copy(desktop, manager)

            program, window = desktop.start_program(self.args.app)
            copied_at, first = desktop.copy(window)
            check(first and len(first) == 10, f"copied text: {first!r}")
            # While it is offered: the manager has had time to look at it.
            time.sleep(1.5)
            self.expect_kept(manager.history(), first, "while offered")
            remaining = copied_at + self.delay + 1 - time.monotonic()
            if remaining > 0:
                time.sleep(remaining)
            check(desktop.text() != first, "our copy is still on the clipboard after the deadline")
            self.expect_kept(manager.history(), first, "after the deadline")

            # A second copy, then Ctrl+Q before its deadline.
            desktop.press(window, "ctrl+r")
            second_at, second = desktop.copy(window, before=first)
            check(second and second != first, "no new password to copy")
            time.sleep(1)
            self.expect_kept(manager.history(), second, "second copy, while offered")
            desktop.press(window, "ctrl+q")
            check(poll(lambda: program.poll() is not None, 10), "Ctrl+Q did not end the program")
            check(time.monotonic() < second_at + self.delay,
                  "quitting took longer than the clearing delay")
            time.sleep(1)
            check(desktop.text() != second, "our copy is on the clipboard after quitting")
            self.expect_kept(manager.history(), second, "after quitting")
            check(contains(manager.history(), control), "the control copy left the history")

            manager.quit()
            stored = manager.stored()
            for secret in (first, second):
                kept = secret.encode() in stored
                if not self.manager.keeps_hinted_copies:
                    check(not kept, "the manager wrote our copy to disk")
            if self.manager.keeps_hinted_copies:
                self.notes.append(
                    f"KNOWN LIMIT {self.manager.name}: keeps our copies in its history "
                    f"(written to its files: {first.encode() in stored})")

    def run(self):
        names = [name for name in sorted(dir(self)) if name.startswith("test_")]
        failures = 0
        for name in names:
            started = time.monotonic()
            try:
                getattr(self, name)()
                print(f"PASS {self.manager.name} {name} ({time.monotonic() - started:.1f} s)",
                      flush=True)
            except CheckFailed as error:
                print(f"FAIL {self.manager.name} {name}: {error}", flush=True)
                failures += 1
            except Exception:  # noqa: BLE001 - report and go on
                print(f"FAIL {self.manager.name} {name}:", flush=True)
                traceback.print_exc()
                failures += 1
        for note in self.notes:
            print(note, flush=True)
        print(f"{len(names) - failures} of {len(names)} passed with {self.manager.name}")
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--manager", required=True, choices=sorted(MANAGERS))
    parser.add_argument("--app", required=True)
    parser.add_argument("--clearing-delay-ms", type=int, required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    try:
        for program in ("Xvfb", "xclip", "xdotool", "dbus-daemon", "gdbus", "klipper"
                        if args.manager == "klipper-kwin" else args.manager):
            require(program)
    except CheckFailed as error:
        print(f"FAIL {args.manager}: {error}")
        return 1
    if not os.access(args.app, os.X_OK):
        print(f"FAIL {args.manager}: {args.app} is not built")
        return 1
    if args.manager == "klipper-kwin":
        return KlipperOnKWin(args).run()
    return Suite(args).run()


if __name__ == "__main__":
    sys.exit(main())
