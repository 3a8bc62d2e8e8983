#!/usr/bin/env python3
"""Runs the real program as a user would, under strace, with an empty home
(the XDG folders at their defaults below it, ~/.cache empty), and checks
from the trace what it touched: no file written, created, renamed or removed
(outside /dev, /proc and sockets in the runtime directory), each one named
by its cause; Landlock's restriction in place before the first look into
Qt's QML import path and before the first connection; no socket but AF_UNIX
and AF_NETLINK, no other program started, and no process left behind. The
home itself is compared before and after as well: nothing may be in it
that was not.

  scripts/privacy-audit [PROGRAM]     (default: build/bin/lunotar)

A private display, session bus and accessibility bus (tests/harness); the
controls are found by their accessible names. Prints what it found and
exits 1 on a finding; a failure shows what every process said on stderr and
keeps the trace with the logs (LUNOTAR_KEEP_LOGS=1 keeps them always).
"""

import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402
from harness import HarnessError, find_in_group, group_members, poll, require  # noqa: E402


class Finding(Exception):
    pass


def drive(program, processes):
    """Uses the program under strace; returns (trace path, work folder,
    runtime folder)."""
    desktop = harness.Desktop(processes).start()
    work = desktop.home
    cwd = os.path.join(work, "cwd")
    os.mkdir(cwd)
    # The defaults a user has: ~/.cache, ~/.config, ~/.local/share below the
    # home, where Qt's own caches would go.
    os.mkdir(os.path.join(work, ".cache"))
    env = desktop.program_env()
    for key in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        env.pop(key, None)
    before = home_contents(work)
    # Beside the logs: LUNOTAR_KEEP_LOGS=1 keeps it for a look.
    trace = os.path.join(processes.log_dir, "strace.trace")
    # strace follows the program and everything it starts; the buses are
    # the harness's, not traced.
    tracer = processes.spawn(
        [require("strace"), "-f", "-q", "-y", "-s", "256", "-o", trace,
         "-e", "trace=%file,socket,connect,bind,execve,execveat,fork,vfork,clone,clone3,"
         "landlock_restrict_self",
         "-e", "signal=none", program], env=env, cwd=cwd,
        name="strace-" + os.path.basename(program))
    pid = find_in_group(tracer.pid, os.path.basename(program), 30)
    window = desktop.display.find_window(pid=pid, timeout=60)
    display, clipboard = desktop.display, desktop.clipboard

    def keys(combination):
        if not display.press(window, combination):
            raise Finding(f"could not drive the program: {combination}")
        time.sleep(0.3)

    def click(name, role=None):
        desktop.click(name, role, pid=pid)
        time.sleep(0.3)

    keys("ctrl+r")
    keys("ctrl+r")
    click("Passphrase")
    keys("ctrl+r")
    keys("ctrl+r")
    keys("ctrl+shift+c")
    phrase = clipboard.wait_for_copy(10)
    # Five words by default: the click did switch the mode.
    if not phrase or phrase.count("-") < 4 or len(phrase) < 20:
        raise Finding(f"no passphrase after choosing the mode: {phrase!r}")
    clipboard.offer("fremd")
    click("Passwort")
    keys("ctrl+r")
    keys("ctrl+shift+c")
    password = clipboard.wait_for_copy(10)
    if not password or len(password) != 10:
        raise Finding(f"no password of 10 characters after choosing the mode: {password!r}")
    click("Hilfe")
    click("Über Lunotar", "menu item")
    display.find_window("^Über Lunotar$", pid=pid, timeout=10)
    # A key press the program ends on: xdotool may report the window gone.
    display.press(window, "ctrl+q")
    if desktop.wait_exit(tracer, 30) is None:
        raise Finding("the program did not end within 30 s of Ctrl+Q")
    left = poll(lambda: not group_members(tracer.pid), 5)
    if not left:
        raise Finding(f"processes left behind: {group_members(tracer.pid)}")
    added = sorted(set(home_contents(work)) - set(before))
    return trace, cwd, os.path.join(work, "runtime"), added


def home_contents(home):
    """Every path below home, relative to it, but the runtime folder, which
    the session's accessibility bus writes into as well (the trace shows what
    the program did there)."""
    found = []
    for folder, folders, files in os.walk(home):
        relative = os.path.relpath(folder, home)
        if relative == "runtime":
            folders[:] = []
            continue
        found += [os.path.normpath(os.path.join(relative, name)) for name in folders + files]
    return found


# What writes where, as Qt, Mesa and the libraries below them do it unless
# told not to: a write is named by its cause.
CAUSES = (
    ("/qmlcache", "Qt's QML disk cache: documents compiled at run time"),
    ("qtshadercache", "Qt's shader cache (OpenGL scene graph)"),
    ("mesa_shader_cache", "Mesa's shader cache (OpenGL)"),
    ("/fontconfig", "fontconfig's font cache"),
    ("/dconf/", "dconf's change flag (GSettings, the GTK theme)"),
    ("/runtime-", "Qt's stand-in runtime directory"),
    ("/.dbus", "a session bus that libdbus started itself"),
    ("/recently-used.xbel", "GTK's list of recent files"),
)


def cause_of(write, runtime):
    if write == "mkdir " + runtime.rstrip("/"):
        return "Qt's check that the runtime directory is there"
    return next((cause for part, cause in CAUSES if part in write), "cause unknown")


def qml_import_path():
    """Where this Qt keeps its QML modules (qtpaths6, from qt6-base-dev)."""
    for tool in ("qtpaths6", "qtpaths"):
        if shutil.which(tool):
            path = subprocess.run([tool, "--query", "QT_INSTALL_QML"], capture_output=True,
                                  text=True, check=True).stdout.strip()
            if path:
                return path.rstrip("/") + "/"
    raise HarnessError("qtpaths6 (qt6-base-dev) is missing: it names Qt's QML import path")


def analyse(trace_path, program, cwd, runtime):
    """Reads the trace; prints what the program did and returns the
    problems found."""
    qml_imports = qml_import_path()
    runtime = runtime.rstrip("/") + "/"
    allowed = ("/dev/", "/proc/")

    # Join the halves strace writes when calls of two processes interleave.
    pending, calls = {}, []
    line_re = re.compile(r"^(\d+)\s+(.*)$")
    for raw in open(trace_path, encoding="utf-8", errors="replace"):
        m = line_re.match(raw.rstrip("\n"))
        if not m:
            continue
        pid, rest = m.groups()
        if rest.endswith("<unfinished ...>"):
            pending[pid] = rest[: -len("<unfinished ...>")]
            continue
        r = re.match(r"^<\.\.\. \w+ resumed>(.*)$", rest)
        if r:
            rest = pending.pop(pid, "") + r.group(1)
        calls.append((pid, rest))

    def result(call):
        m = re.search(r"\) += (-?\d+|\?)", call)
        return int(m.group(1)) if m and m.group(1) != "?" else None

    def strings(call):
        return re.findall(r'"((?:[^"\\]|\\.)*)"', call)

    def dirfd_path(call):
        m = re.match(r"^\w+\((?:\d+|AT_FDCWD)<([^>]*)>", call)
        return m.group(1) if m else None

    def absolute(call, name):
        if name.startswith("/"):
            return name
        base = dirfd_path(call) or cwd
        return base.rstrip("/") + "/" + name

    write_flags = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_TMPFILE", "O_APPEND")
    changing = ("mkdir", "mkdirat", "rename", "renameat", "renameat2", "unlink", "unlinkat",
                "rmdir", "link", "linkat", "symlink", "symlinkat", "truncate", "mknod",
                "mknodat", "chmod", "fchmodat", "chown", "fchownat", "lchown", "utimensat",
                "utimes", "setxattr", "lsetxattr", "removexattr", "lremovexattr")
    writes, attempts, sockets, foreign, programs, connects = [], [], set(), [], [], set()
    pids, ended = set(), set()
    # Positions in the trace: the program's first restriction, its first look
    # into the QML import path, its first connection.
    restricted = first_qml = first_connect = None
    for index, (pid, call) in enumerate(calls):
        pids.add(pid)
        if call.startswith("+++"):
            ended.add(pid)
            continue
        name = call.split("(", 1)[0]
        ok = (result(call) or 0) >= 0 and " = -1 " not in call
        if name == "landlock_restrict_self" and ok and restricted is None:
            restricted = index
        if first_qml is None and any(arg.startswith(qml_imports) or arg + "/" == qml_imports
                                     for arg in strings(call)):
            first_qml = index
        if name == "connect" and first_connect is None:
            first_connect = index
        if name in ("open", "openat", "openat2", "creat"):
            flags = call
            if name == "creat" or any(f in flags for f in write_flags):
                args = strings(call)
                if not args:
                    continue
                path = absolute(call, args[0])
                if path.startswith(allowed):
                    continue
                (writes if ok else attempts).append(f"{name} {path}")
        elif name in changing:
            args = strings(call)
            for arg in args[:2] if name.startswith(("rename", "link", "symlink")) else args[:1]:
                path = absolute(call, arg)
                if not path.startswith(allowed):
                    (writes if ok else attempts).append(f"{name} {path}")
        elif name == "bind":
            path = next(iter(strings(call)), "")
            if ok and path and not path.startswith("@") and not path.startswith(runtime):
                writes.append(f"bind {path}")
        elif name == "socket":
            domain = re.match(r"socket\((\w+)", call).group(1)
            sockets.add(domain)
            if domain not in ("AF_UNIX", "AF_LOCAL", "AF_NETLINK"):
                foreign.append(call)
        elif name == "connect":
            m = re.search(r"sun_path=(@?\"[^\"]*\")", call)
            if m and ok:
                connects.add(m.group(1))
            elif "sa_family=AF_UNIX" not in call and "sa_family=AF_NETLINK" not in call:
                foreign.append(call)
        elif name in ("execve", "execveat"):
            args = strings(call)
            if args and ok:
                programs.append(args[0])

    others = [p for p in programs if p != program]
    left = sorted(pids - ended)
    print("privacy-audit: what the program did")
    print(f"  processes traced: {len(pids)}, each ended: {'yes' if not left else 'no, ' + ' '.join(left)}")
    print(f"  programs started: {', '.join(programs) or 'none'}")
    print(f"  socket domains: {', '.join(sorted(sockets)) or 'none'}")
    print(f"  connected to: {', '.join(sorted(connects)) or 'nothing'}")
    print(f"  Landlock from trace line {restricted}; Qt's QML import path ({qml_imports}) "
          f"first at line {first_qml}; first connection at line {first_connect}")
    print(f"  files written, created, renamed or removed: {len(set(writes))}")
    for w in sorted(set(writes)):
        print(f"    {w}: {cause_of(w, runtime)}")
    print(f"  refused attempts to write (nothing written): {len(set(attempts))}")
    for a in sorted(set(attempts)):
        print(f"    {a}: {cause_of(a, runtime)}")

    problems = []
    if writes:
        causes = sorted({cause_of(w, runtime) for w in writes})
        problems.append(f"{len(set(writes))} files written ({'; '.join(causes)})")
    if restricted is None:
        problems.append("no Landlock restriction in the trace")
    elif first_qml is not None and first_qml < restricted:
        problems.append("Qt's QML import path was read before the Landlock restriction")
    elif first_connect is not None and first_connect < restricted:
        problems.append("a connection came before the Landlock restriction")
    if foreign:
        problems.append("network or other sockets: " + "; ".join(foreign[:5]))
    if others:
        problems.append("other programs started: " + ", ".join(others))
    if left:
        problems.append("processes that did not end: " + " ".join(left))
    return problems


def main():
    harness.terminate_on_signal()
    program = os.path.realpath(sys.argv[1] if len(sys.argv) > 1
                               else os.path.join(ROOT, "build", "bin", "lunotar"))
    processes = harness.Processes("privacy-audit")
    failed = True
    try:
        trace, cwd, runtime, added = drive(program, processes)
        problems = analyse(trace, program, cwd, runtime)
        print(f"  new in the home: {', '.join(added) or 'nothing'}")
        if added:
            problems.append("new in the home: " + ", ".join(added[:8]))
        if problems:
            print("privacy-audit: FAILED: " + "; ".join(problems), file=sys.stderr)
        else:
            print("privacy-audit: passed")
            failed = False
    except (Finding, HarnessError) as error:
        print(f"privacy-audit: {error}", file=sys.stderr)
    finally:
        if failed:
            processes.report()
        processes.close(keep_logs=failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
