#!/usr/bin/env python3
"""What the real programs keep from their surroundings, one case per test
(ctest runs each on its own, by name: ProcessHardening.test_<case>):
  runtime_dir   XDG_RUNTIME_DIR unset, empty or someone else's: no directory
                made, nothing written to TMPDIR or to that runtime directory
  proc_mem      a process of the same (non-root) user cannot open
                /proc/PID/mem of the window or of lunotar-cli
  core_file     kill -SEGV leaves no core file where the core pattern is a
                plain file (the host's pattern is put back afterwards), also
                the moment the window has started (the kernel reports no
                dump); RLIMIT_CORE is 1 byte, which a pipe pattern refuses
                as well (a pipe pattern is the whole machine's, for every
                other process too: the limit is checked instead)
  sigterm_hang  the test build's main thread stops answering (on request, by
                SIGUSR1); SIGTERM still ends it, by the fallback, within a
                generous wait that only tells "ends" from "hangs"
  address_space under `ulimit -v` 100000, 300000 and 600000 the window says at
                once, in German, that it needs more address space
  landlock      after start-up a write attempt from inside fails, also from a
                thread that ran before (the test build's probe), and the
                window still answers
  portal_hang   a desktop portal that takes every call and answers none
                holds the lock-down up for a bounded time only: the probe
                still speaks, and the window still answers
A case that cannot run here is skipped (exit status 77).
"""

import argparse
import ctypes
import glob
import os
import resource
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import HarnessError, find_in_group, poll, require  # noqa: E402
from harness.accessibility import python_with_gi  # noqa: E402

NOBODY = 65534
# Start-up is over (dumpability off, Landlock on) once the first frame is
# out; the window being mapped and a moment more is that.
SETTLE = 2
# A busy machine starts the window slowly: waits for it, not measures.
WINDOW_TIMEOUT = 60
# `ulimit -v` in KiB, soft and hard, under which the window cannot start its
# threads (measured: no first frame, or an abort), and what it says it needs.
SMALL_ADDRESS_SPACES = (100000, 300000, 600000)
MINIMUM_ADDRESS_SPACE = 1048576
# What the test build says when its main thread stops answering on request.
HANGS = "test build: the main thread hangs"
CORE_PATTERN = "/proc/sys/kernel/core_pattern"
# RLIMIT_CORE of 1 byte, soft and hard: the kernel refuses a piped core at
# exactly 1 (where it ignores 0), and a core file needs at least a page.
ONE_BYTE = ("1", "1")
LANDLOCK_CREATE_RULESET = 444
LANDLOCK_CREATE_RULESET_VERSION = 1
PROBE_PREFIX = "lockdown probe:"
# What the test build's probe must say, by the kernel's Landlock ABI: none
# (the program runs as before), 1 to 3 (file system only), 4 on (TCP too).
# The older thread ran from before main(), as Qt's own threads do.
PROBE_WITHOUT_LANDLOCK = ("lockdown probe: write-open allowed, tcp connect ECONNREFUSED, "
                          "older thread allowed")
PROBE_FILES_ONLY = ("lockdown probe: write-open EACCES, tcp connect ECONNREFUSED, "
                    "older thread EACCES")
PROBE_FILES_AND_TCP = "lockdown probe: write-open EACCES, tcp connect EACCES, older thread EACCES"

# Run as uid 65534: whether it may open /proc/PID/mem for reading; prints
# the errno name or "opened".
OPEN_MEM = """
import errno, os, sys
try:
    os.close(os.open("/proc/%s/mem" % sys.argv[1], os.O_RDONLY))
    print("opened")
except OSError as e:
    print(errno.errorcode[e.errno])
"""
# lunotar-cli blocks on a full pipe that nobody reads.
BLOCKED_CLI = 'exec "$1" -n 10000000 | sleep 30'
DENIED = ("EACCES", "EPERM")
# Owns xdg-desktop-portal's name and Settings interface on the session bus,
# keeps every call open and answers none; says on stderr what it holds.
HANGING_PORTAL = """
import sys
from gi.repository import Gio, GLib
NODE = Gio.DBusNodeInfo.new_for_xml(
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='ReadAll'><arg type='as' direction='in'/>"
    "<arg type='a{sa{sv}}' direction='out'/></method>"
    "</interface></node>")
held = []
def called(connection, sender, path, interface, method, parameters, invocation):
    held.append(invocation)
    print("held", interface + "." + method, parameters.unpack(), file=sys.stderr, flush=True)
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.register_object("/org/freedesktop/portal/desktop", NODE.interfaces[0], called)
owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", ("org.freedesktop.portal.Desktop", 4)),
                      None, Gio.DBusCallFlags.NONE, -1).unpack()[0]
print("owner" if owned == 1 else "not owner", file=sys.stderr, flush=True)
GLib.MainLoop().run()
"""
HELD_READ = "held org.freedesktop.portal.Settings.Read ('org.freedesktop.appearance', "
# The system's, which uid 65534 can run (the test's own may live in root's
# home).
SYSTEM_PYTHON = "/usr/bin/python3"


def program():
    return os.path.realpath(harness.options.program)


def fresh_env(display, home, runtime, **extra):
    """The display's environment with a fresh home and runtime directory, so
    that anything written shows there and nothing of the user's own is read;
    no session bus (libdbus would autolaunch one)."""
    env = display.env(HOME=home, XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS="disabled:")
    for key in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        env.pop(key, None)
    env.update(extra)
    return env


def core_limit(pid):
    """(soft, hard) of RLIMIT_CORE as /proc/PID/limits gives them (strings,
    "unlimited" among them), or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/limits", encoding="utf-8") as file:
            for line in file:
                if line.startswith("Max core file size"):
                    return tuple(line[len("Max core file size"):].split()[:2])
    except OSError:
        return None
    return None


def wait_exit(process, timeout):
    """process's exit status once it ends within timeout seconds, else None."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


class ProcessHardening(harness.TestCase):

    def setUp(self):
        self.work = self.processes.folder("lunotar-hardening-")
        # uid 65534 reaches its home below it.
        os.chmod(self.work, 0o755)
        self.display = None
        self.env = None

    def start_display(self):
        self.display = harness.Display(self.processes).start()
        return self.display

    def folder(self, name, owner=None, mode=0o755):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        if owner is not None:
            os.chown(path, owner, owner)
        os.chmod(path, mode)
        return path

    def open_mem_as_nobody(self, pid):
        result = self.processes.run([SYSTEM_PYTHON, "-c", OPEN_MEM, str(pid)], user=NOBODY,
                                    name="open-mem", check=True)
        return result.stdout.strip()

    def reachable_copy(self, path):
        """A copy of program `path` that another user can run: the build
        may sit where only root can look (a clone under /root)."""
        folder = os.path.join(self.work, "bin")
        os.makedirs(folder, mode=0o755, exist_ok=True)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, os.path.basename(path))
        shutil.copy2(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def start_blocked_cli(self, cli=None, **options):
        """lunotar-cli writing into a pipe nobody reads; returns its pid."""
        shell = self.processes.spawn(["sh", "-c", BLOCKED_CLI, "sh",
                                      cli or os.path.realpath(harness.options.cli)],
                                     env=self.env, name="lunotar-cli", **options)
        pid = find_in_group(shell.pid, "lunotar-cli")
        time.sleep(0.5)
        return pid

    # -- runtime_dir ---------------------------------------------------------

    def test_runtime_dir(self):
        self.start_display()
        home = self.folder("home")
        tmp = self.folder("tmp")
        other_run = self.folder("other-run", owner=NOBODY, mode=0o700)
        base = fresh_env(self.display, home, self.folder("run", mode=0o700), TMPDIR=tmp)
        variants = {"unset": None, "empty": "", "foreign": other_run}
        for variant, runtime in variants.items():
            with self.subTest(variant):
                env = dict(base)
                if runtime is None:
                    del env["XDG_RUNTIME_DIR"]
                else:
                    env["XDG_RUNTIME_DIR"] = runtime
                trace = os.path.join(self.work, f"trace.{variant}")
                tracer = self.processes.spawn(
                    [require("strace"), "-f", "-qq", "-o", trace, "-e", "trace=mkdir,mkdirat",
                     program()], env=env, name=f"strace-lunotar-{variant}")
                try:
                    pid = find_in_group(tracer.pid, "lunotar", 30)
                    window = self.display.find_window(pid=pid, timeout=WINDOW_TIMEOUT)
                    self.display.press(window, "ctrl+r")
                    time.sleep(SETTLE)
                    os.kill(pid, signal.SIGTERM)
                    ended = wait_exit(tracer, 10) is not None
                finally:
                    self.processes.stop(tracer)
                # Each check on its own: one failing does not hide the others.
                with self.subTest(variant, check="SIGTERM"):
                    self.assertTrue(ended, f"{variant}: did not end on SIGTERM")
                with self.subTest(variant, check="mkdir"):
                    with open(trace, encoding="utf-8", errors="replace") as file:
                        made = [line for line in file.read().splitlines() if line.endswith("= 0")]
                    self.assertEqual(made, [], f"{variant}: a directory was made")
                with self.subTest(variant, check="TMPDIR"):
                    self.assertEqual(sorted(os.listdir(tmp)), [], f"{variant}: written to TMPDIR")
                with self.subTest(variant, check="runtime dir"):
                    self.assertEqual(sorted(os.listdir(other_run)), [],
                                     f"{variant}: written to the runtime dir")

    # -- proc_mem ------------------------------------------------------------

    def test_proc_mem(self):
        self.start_display()
        self.env = fresh_env(self.display, self.folder("home"),
                             self.folder("run", mode=0o700))
        home = self.folder("nobody", owner=NOBODY)
        run = os.path.join(home, "run")
        os.makedirs(run)
        os.chown(run, NOBODY, NOBODY)
        os.chmod(run, 0o700)
        # The check itself: an ordinary process of the same user is readable.
        control = self.processes.spawn(["sleep", "30"], user=NOBODY, name="sleep")
        control_pid = find_in_group(control.pid, "sleep")
        self.assertEqual(self.open_mem_as_nobody(control_pid), "opened",
                         "the check cannot open even an ordinary process's memory")

        with self.subTest("window"):
            app = self.processes.spawn([self.reachable_copy(program())],
                                       env=dict(self.env, HOME=home, XDG_RUNTIME_DIR=run),
                                       user=NOBODY, name="lunotar")
            try:
                pid = find_in_group(app.pid, "lunotar")
                self.display.find_window(pid=pid, timeout=WINDOW_TIMEOUT)
            except HarnessError as error:
                self.fail(f"the window did not start as uid {NOBODY}: {error}")
            time.sleep(SETTLE)
            answer = self.open_mem_as_nobody(pid)
            print(f"window: /proc/{pid}/mem -> {answer}", flush=True)
            self.assertIn(answer, DENIED, f"window: {answer}")

        with self.subTest("lunotar-cli"):
            cli = self.reachable_copy(os.path.realpath(harness.options.cli))
            cli_pid = self.start_blocked_cli(cli=cli, user=NOBODY)
            answer = self.open_mem_as_nobody(cli_pid)
            print(f"lunotar-cli: /proc/{cli_pid}/mem -> {answer}", flush=True)
            self.assertIn(answer, DENIED, f"lunotar-cli: {answer}")

    # -- core_file -----------------------------------------------------------

    def test_core_file(self):
        if not os.access(CORE_PATTERN, os.W_OK):
            self.skipTest("core_pattern is not writable here")
        self.start_display()
        self.env = fresh_env(self.display, self.folder("home"), self.folder("run", mode=0o700))
        cores = self.folder("cores", mode=0o1777)
        # As `ulimit -c unlimited` in a shell: for every process started here.
        unlimited = {resource.RLIMIT_CORE: (resource.RLIM_INFINITY, resource.RLIM_INFINITY)}
        with open(CORE_PATTERN, encoding="utf-8") as file:
            host_pattern = file.read()
        # The core pattern is the whole machine's: put back in any case, also
        # when the run is stopped half-way (SIGTERM leaves through here).
        try:
            with open(CORE_PATTERN, "w", encoding="utf-8") as file:
                file.write(os.path.join(cores, "core.%e.%p") + "\n")
            # A pattern without a path writes into the working directory:
            # should the host's pattern come back meanwhile, a stray core
            # lands in this test's folder, not in the tree.
            self.crash_all(cores, unlimited, cwd=self.folder("cwd"))
        finally:
            with open(CORE_PATTERN, "w", encoding="utf-8") as file:
                file.write(host_pattern)
        left = sorted(name for name in os.listdir(cores) if not name.startswith("core.sleep."))
        print(f"core files of ours: {' '.join(left) or 'none'}", flush=True)
        self.assertEqual(left, [], "core files left")

    def crash_all(self, cores, limits, cwd):
        with self.subTest("control"):
            # The check itself: an ordinary process leaves its core there.
            control = self.processes.spawn(["sleep", "30"], limits=limits, cwd=cwd, name="sleep")
            time.sleep(0.5)
            control.send_signal(signal.SIGSEGV)
            wait_exit(control, 10)
            self.assertTrue(glob.glob(os.path.join(cores, "core.sleep.*")),
                            "the check leaves no core file even for an ordinary process")

        with self.subTest("window at its start"):
            # The moment the limit is there: long before the first frame, with
            # the process still dumpable.
            app = self.processes.spawn([program()], env=self.env, limits=limits, cwd=cwd,
                                       name="lunotar-start")
            self.assertTrue(poll(lambda: core_limit(app.pid) == ONE_BYTE or app.poll() is not None,
                                 30, interval=0.001), f"core limit {core_limit(app.pid)}")
            app.send_signal(signal.SIGSEGV)
            _, status = os.waitpid(app.pid, 0)
            print(f"window at its start: {'core dumped' if os.WCOREDUMP(status) else 'no core'}",
                  flush=True)
            self.assertFalse(os.WCOREDUMP(status), "window at its start: the kernel dumped a core")

        with self.subTest("window"):
            app = self.processes.spawn([program()], env=self.env, limits=limits, cwd=cwd, name="lunotar")
            self.display.find_window(pid=app.pid, timeout=WINDOW_TIMEOUT)
            # After start-up: dumpability off and the lock-down on.
            time.sleep(SETTLE)
            app.send_signal(signal.SIGSEGV)
            self.assertIsNotNone(wait_exit(app, 10), "window: did not end on SIGSEGV")
        with self.subTest("lunotar-cli"):
            cli_pid = self.start_blocked_cli(limits=limits)
            self.assertEqual(core_limit(cli_pid), ONE_BYTE)
            os.kill(cli_pid, signal.SIGSEGV)
            # The kernel writes a core before the process is gone.
            time.sleep(1)

    # -- sigterm_hang --------------------------------------------------------

    def test_sigterm_hang(self):
        desktop = self.start_desktop(bus=False, accessibility=False)
        app, _ = desktop.start_program(os.path.realpath(harness.options.testapp),
                                       timeout=WINDOW_TIMEOUT)
        # The test build takes a hang request up once its event loop runs
        # (one made earlier waits for that); the lock-down probe says that
        # start-up is over.
        self.assertTrue(poll(lambda: PROBE_PREFIX in self.processes.log_text(app), 30),
                        "the test build did not get through its start")
        app.send_signal(signal.SIGUSR1)
        self.assertTrue(poll(lambda: HANGS in self.processes.log_text(app), 10),
                        "the test build's main thread did not take up the request")
        self.assertIsNone(app.poll(), "it ended by itself")
        start = time.monotonic()
        app.send_signal(signal.SIGTERM)
        # 15 s: three for the fallback and twelve to spare on a busy machine; a
        # hung process never ends.
        status = wait_exit(app, 15)
        self.assertIsNotNone(status, "still running 15 s after SIGTERM")
        print(f"ended {(time.monotonic() - start) * 1000:.0f} ms after SIGTERM, "
              f"status {status}", flush=True)
        # The event loop cannot take the signal up: only the fallback, with the
        # signal's default action, ends it.
        self.assertEqual(status, -signal.SIGTERM, f"exit status {status}")

    # -- address_space -------------------------------------------------------

    def test_address_space(self):
        self.start_display()
        env = fresh_env(self.display, self.folder("home"), self.folder("run", mode=0o700))
        for kib in SMALL_ADDRESS_SPACES:
            with self.subTest(f"ulimit -v {kib}"):
                limit = {resource.RLIMIT_AS: (kib * 1024, kib * 1024)}
                result = self.processes.run([program()], env=env, limits=limit, timeout=30,
                                            name=f"lunotar-{kib}")
                if result.returncode == 127 and kib == min(SMALL_ADDRESS_SPACES):
                    # So little that the dynamic loader cannot map the
                    # libraries (Debian 13's and later pull in more): the
                    # program never runs, and the loader gives the reason.
                    self.assertIn("error while loading shared libraries", result.stderr)
                    self.assertIn("failed to map segment", result.stderr)
                    continue
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.splitlines()[:1], [
                    f"Lunotar braucht mindestens {MINIMUM_ADDRESS_SPACE} KiB Adressraum, darf "
                    f"aber nur {kib} KiB belegen (ulimit -v)."], result.stderr)
                self.assertNotIn("grafische Sitzung", result.stderr, "the wrong reason")

    # -- landlock ------------------------------------------------------------

    def test_landlock(self):
        desktop = self.start_desktop(bus=False, accessibility=False)
        app, window = desktop.start_program(os.path.realpath(harness.options.testapp),
                                            timeout=WINDOW_TIMEOUT)
        time.sleep(SETTLE)
        self.assert_locked_down(desktop, app, window)

    def assert_locked_down(self, desktop, app, window):
        """The test build's probe has said what a write now gets, as this
        kernel's Landlock ABI allows, and the window still answers."""
        abi = ctypes.CDLL(None).syscall(LANDLOCK_CREATE_RULESET, None, 0,
                                        LANDLOCK_CREATE_RULESET_VERSION)

        def probe():
            return next((line for line in self.processes.log_text(app).splitlines()
                         if line.startswith(PROBE_PREFIX)), None)
        # The probe speaks once the lock-down is on; this only waits out a
        # slow machine.
        line = poll(probe, 10)
        print(f"Landlock ABI {abi}; {line}", flush=True)
        self.assertIsNotNone(line, "no lock-down: the probe did not speak")
        if abi <= 0:
            self.assertEqual(line, PROBE_WITHOUT_LANDLOCK,
                             "without Landlock the program should run as before")
        elif abi < 4:
            self.assertEqual(line, PROBE_FILES_ONLY)
        else:
            self.assertEqual(line, PROBE_FILES_AND_TCP)
        # Still answers after the lock-down: a new result, a copy.
        desktop.display.press(window, "ctrl+r")
        desktop.display.press(window, "ctrl+shift+c")
        self.assertTrue(desktop.clipboard.wait_for_copy(10), "no copy after the lock-down")
        self.assertIsNone(app.poll(), "the program ended")

    # -- portal_hang ---------------------------------------------------------

    def test_portal_hang(self):
        desktop = self.start_desktop(accessibility=False)
        portal = desktop.spawn([python_with_gi(), "-c", HANGING_PORTAL], name="hanging-portal")
        said = poll(lambda: "owner" in self.processes.log_text(portal) or portal.poll() is not None,
                    10, interval=0.1)
        self.assertTrue(said and "not owner" not in self.processes.log_text(portal)
                        and portal.poll() is None,
                        f"the stand-in portal did not start: {self.processes.log_text(portal)}")
        app, window = desktop.start_program(os.path.realpath(harness.options.testapp),
                                            timeout=WINDOW_TIMEOUT)
        self.assertTrue(poll(lambda: HELD_READ in self.processes.log_text(portal), 10),
                        "the program asked the portal nothing: "
                        f"{self.processes.log_text(portal)}")
        # The portal never answers; the lock-down comes all the same.
        self.assert_locked_down(desktop, app, window)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--testapp", required=True)
    parser.add_argument("--cli", required=True)
    harness.main(parser, skip_status=77)
