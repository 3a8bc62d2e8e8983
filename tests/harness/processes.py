"""Processes started by a test, each the leader of a process group of its
own, stopped by that group's id, with its stderr kept in a log file of its
own so that a failure can show what the process said."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# How many lines of each log a failure shows.
TAIL_LINES = 25


class HarnessError(Exception):
    """Something the harness needs did not happen: a program is missing, a
    server did not start, a window did not show in time."""


def poll(predicate, timeout, interval=0.05):
    """Calls predicate until it returns a true value or timeout seconds pass;
    returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def require(program):
    """The path of an installed program, or a HarnessError that names the
    package list."""
    path = shutil.which(program)
    if path is None:
        raise HarnessError(f"{program} is not installed (see scripts/packages/test.txt)")
    return path


def signal_group(group, number):
    try:
        os.killpg(group, number)
    except (ProcessLookupError, PermissionError):
        pass


def group_members(group):
    """(pid, parent pid, command name) of every process of the group that
    still runs (zombies do not count: they only wait to be reaped)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as file:
                head, tail = file.read().rsplit(")", 1)
        except OSError:
            continue
        # after the name: state ppid pgrp ...
        fields = tail.split()
        if int(fields[2]) == group and fields[0] != "Z":
            members.append((int(entry), int(fields[1]), head.split("(", 1)[1]))
    return members


def group_alive(group):
    """Whether any process of the group still runs."""
    try:
        os.killpg(group, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return bool(group_members(group))


def find_in_group(group, name, timeout=10):
    """The pid of the process called name (its command name, at most 15
    characters) in the group, waiting for it to appear: the program a tracer
    or a bus runner started."""
    def found():
        return next((pid for pid, _, comm in group_members(group) if comm == name[:15]), None)
    pid = poll(found, timeout)
    if pid is None:
        raise HarnessError(f"no process {name} in group {group} within {timeout} s")
    return pid


def _log_name(argv, name):
    base = name or os.path.basename(argv[0])
    return re.sub(r"[^A-Za-z0-9_.-]+", "-", base) or "process"


class Processes:
    """The processes of one test (or one script run) and their logs.

    spawn() starts a long-running process whose stderr goes to a log file of
    its own; run() runs a short command to its end and appends what it said
    on stderr to a log shared by all runs of that program (an xdotool log,
    an xclip log), so that hundreds of short runs do not bury the servers'
    logs. close() stops everything still running, newest first."""

    def __init__(self, name="lunotar", log_dir=None):
        self.name = name
        self.running = []
        self.logs = []
        self.folders = []
        self.log_dir = log_dir or tempfile.mkdtemp(prefix=f"lunotar-logs-{_log_name([name], None)}-")
        self._counter = 0

    # -- starting -----------------------------------------------------------

    def log_path(self, name):
        """A new log file for a process called name."""
        self._counter += 1
        path = os.path.join(self.log_dir, f"{self._counter:02d}-{name}.log")
        self.logs.append((name, path))
        return path

    def shared_log(self, name):
        path = os.path.join(self.log_dir, f"{name}.log")
        if not any(existing == path for _, existing in self.logs):
            self.logs.append((name, path))
        return path

    def spawn(self, argv, env=None, name=None, user=None, stdin=subprocess.DEVNULL,
              stdout=subprocess.DEVNULL, stderr=None, **kwargs):
        """Starts argv as the leader of a new process group. Its stderr goes
        to its own log unless stderr is given. user: a uid to run it as
        (with setpriv, for programs that refuse to run as root)."""
        label = _log_name(argv, name)
        if user is not None:
            argv = [require("setpriv"), f"--reuid={user}", f"--regid={user}",
                    "--clear-groups"] + list(argv)
        log = None
        if stderr is None:
            log = open(self.log_path(label), "ab")
            stderr = log
        try:
            process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout, stderr=stderr,
                                       start_new_session=True, **kwargs)
        except OSError as error:
            raise HarnessError(f"{argv[0]} could not be started: {error}") from error
        finally:
            if log is not None:
                log.close()
        process.name = label
        self.running.append(process)
        return process

    def run(self, argv, env=None, timeout=10, input_text=None, name=None, check=False):
        """Runs a short command to its end; returns a CompletedProcess with
        text output. Its stderr is also appended to the program's shared log.
        Stopped (with its group) when it takes longer than timeout."""
        label = _log_name(argv, name)
        process = self.spawn(argv, env=env, name=label,
                             stdin=subprocess.PIPE if input_text is not None else subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = process.communicate(
                input_text.encode() if input_text is not None else None, timeout)
        except subprocess.TimeoutExpired:
            self.stop(process)
            self._append(label, argv, b"(stopped: no answer within %d s)\n" % timeout)
            raise HarnessError(f"{' '.join(map(str, argv))} did not finish within {timeout} s")
        finally:
            if process in self.running and process.poll() is not None:
                self.running.remove(process)
        self._append(label, argv, err)
        result = subprocess.CompletedProcess(argv, process.returncode,
                                             out.decode(errors="replace"),
                                             err.decode(errors="replace"))
        if check and result.returncode != 0:
            raise HarnessError(f"{' '.join(map(str, argv))} failed with {result.returncode}: "
                               f"{result.stderr.strip()[-400:]}")
        return result

    def _append(self, label, argv, err):
        if not err:
            return
        with open(self.shared_log(label), "ab") as log:
            log.write(b"$ " + " ".join(map(str, argv)).encode() + b"\n" + err)
            if not err.endswith(b"\n"):
                log.write(b"\n")

    def folder(self, prefix="lunotar-", owner=None):
        """A private folder (mode 700), removed by close()."""
        path = tempfile.mkdtemp(prefix=prefix)
        os.chmod(path, 0o700)
        if owner is not None:
            os.chown(path, owner, owner)
        self.folders.append(path)
        return path

    # -- stopping -----------------------------------------------------------

    def stop(self, process, grace=2):
        """Stops process and everything it started, by the id of the process
        group it leads: SIGTERM, then SIGKILL after grace seconds. The leader
        may be gone while others of its group live on (a daemon behind
        dbus-run-session), so the group is waited for, not only the leader."""
        group = process.pid
        signal_group(group, signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
        if not poll(lambda: process.poll() is not None and not group_alive(group), grace):
            signal_group(group, signal.SIGKILL)
            process.wait()
            poll(lambda: not group_alive(group), grace)
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream is not None:
                try:
                    stream.close()
                except OSError:
                    pass
        if process in self.running:
            self.running.remove(process)

    def close(self, keep_logs=False):
        """Stops what still runs and removes the folders; the logs go too
        unless keep_logs (or LUNOTAR_KEEP_LOGS is set)."""
        for process in reversed(list(self.running)):
            self.stop(process)
        for path in self.folders:
            shutil.rmtree(path, ignore_errors=True)
        self.folders = []
        if not keep_logs and not os.environ.get("LUNOTAR_KEEP_LOGS"):
            shutil.rmtree(self.log_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        failed = kind is not None and not issubclass(kind, SystemExit)
        # Everything is stopped first: a report that cannot be written (its
        # reader gone) must not leave a process running.
        self.close(keep_logs=failed)
        if failed:
            self.report()

    # -- reporting ----------------------------------------------------------

    def tails(self, lines=TAIL_LINES):
        """(name, path, last lines) of every log that has something in it."""
        found = []
        for name, path in self.logs:
            try:
                with open(path, "rb") as file:
                    text = file.read().decode(errors="replace")
            except OSError:
                continue
            if text.strip():
                found.append((name, path, text.splitlines()[-lines:]))
        return found

    def report(self, file=None, lines=TAIL_LINES):
        """Prints the last lines of each process's log: what a failure
        shows."""
        try:
            self._report(file or sys.stderr, lines)
        except OSError:
            pass

    def _report(self, file, lines):
        tails = self.tails(lines)
        if not tails:
            print(f"-- {self.name}: no process wrote anything to stderr", file=file, flush=True)
            return
        for name, path, last in tails:
            print(f"-- {name} (stderr, last {len(last)} lines; {path}):", file=file)
            for line in last:
                print(f"   {line}", file=file)
        file.flush()
