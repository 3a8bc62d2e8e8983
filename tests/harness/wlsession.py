"""Nested Wayland compositors for the clipboard tests.

Each compositor runs in its own Xvfb (Mutter and GNOME Shell 50, which no
longer nest, headless on a virtual monitor instead), with its own private
runtime folder.
Every process started here leads a process group of its own, is stopped by
that group's id when the session ends (also when a test fails half-way) and
keeps its stderr in a log of its own; a session left by an exception prints
the last lines of each log.
"""

import glob
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from .accessibility import Accessibility
from .bus import start_accessibility_bus, start_session_bus
from .display import KEY_HOLD, start_xvfb
from .processes import HarnessError, Processes, poll
from .processes import require as require_program
from .remote_input import RemoteInput

SCREEN = (1280, 800)
OUTPUT = (1200, 760)
NOBODY = 65534
# The program's main window as the accessibility tree shows it: a window of
# the application, one level below it.
MAIN_WINDOW = {"name": "Lunotar", "role": "frame", "depth": 1}

# No panel: nothing on the screen that a stray click could launch, and no
# screen lock during a long run.
WESTON_CONFIG = """\
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff204060
locking=false
"""

SWAY_CONFIG = """\
xwayland disable
default_border normal
focus_on_window_activation focus
bindsym Mod1+F4 kill
"""


# The compositors and the program each one is.
COMPOSITORS = {"weston": "weston", "mutter": "mutter", "sway": "sway",
               "kwin": "kwin_wayland", "gnome-shell": "gnome-shell"}
# KWin's data-control device announces no selection while there is none, so
# a wl-paste there waits instead of saying "nothing": one that has not
# answered after this many seconds found nothing.
KWIN_EMPTY_ANSWER = 2


# A system bus of the session's own for GNOME Shell: anyone may own and call
# anything on it, since nothing but the shell and its helpers connects.
SYSTEM_BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
"""

# GNOME Shell asks logind for the session when /run/systemd/seats exists,
# and fails without it; in a mount namespace of its own, an empty
# /run/systemd makes it take the session as given. Nothing of the machine
# changes.
GNOME_SHELL_START = """\
if [ -d /run/systemd ]; then mount -t tmpfs lunotar /run/systemd || exit 90; fi
exec "$@"
"""


def nests(program):
    """Whether Mutter or GNOME Shell still runs nested in a window of the X
    server (--nested: up to 49); version 50 runs headless instead, on a
    virtual monitor, and takes its keys through the remote desktop API."""
    if program not in _NESTS:
        result = subprocess.run([require(program), "--help"], capture_output=True, text=True,
                                timeout=30, check=False)
        _NESTS[program] = "--nested" in result.stdout
    return _NESTS[program]


_NESTS = {}


def display_options(program):
    """Where Mutter or GNOME Shell shows its output: nested in the X server
    of DISPLAY, or (from 50) on a headless virtual monitor of the output's
    size."""
    if nests(program):
        return ["--nested"]
    return ["--headless", f"--virtual-monitor={OUTPUT[0]}x{OUTPUT[1]}"]


class SessionError(HarnessError):
    pass


class CompositorCrashed(SessionError):
    """The compositor died by a signal before it opened its socket."""


class CompositorStuck(SessionError):
    """The compositor opened its socket but answered no client at start."""


def require(program):
    try:
        return require_program(program)
    except HarnessError as error:
        raise SessionError(str(error)) from error


class Session:
    """One compositor nested in its own Xvfb."""

    def __init__(self, kind):
        if kind not in COMPOSITORS:
            raise SessionError(f"unknown compositor {kind}")
        self.kind = kind
        self.fresh()

    def fresh(self):
        """The state of a session not started yet."""
        self.processes = Processes(f"wayland-{self.kind}")
        self.display = None
        self.socket = None
        self.client_runtime = None
        self.bus_address = None
        self.tree = None
        self.remote_input = None
        self.compositor_bus = None
        # Mutter's Xwayland of a compositor started again is another one,
        # with a cookie of its own: the first one's would be refused.
        self.xwayland = None

    # -- processes ---------------------------------------------------------

    def spawn(self, argv, env, user=None, name=None, **kwargs):
        """Starts argv in a process group of its own; its stderr goes to a
        log of its own unless stderr is given."""
        return self.processes.spawn(argv, env=env, name=name, user=user, **kwargs)

    def stop(self, process, grace=2):
        """Stops one process and everything it started, by the id of the
        process group it leads."""
        self.processes.stop(process, grace)

    def close(self, keep_logs=False):
        if self.remote_input is not None:
            self.remote_input.close()
            self.remote_input = None
        self.processes.close(keep_logs)

    def __enter__(self):
        # A compositor that crashes or sticks while it starts (GNOME Shell 43
        # now and then does either, with SIGSEGV or by answering nobody) is
        # started once more, its log shown; a second such start, or any other
        # failure, ends the session. Nothing of ours runs in it yet.
        for attempt in (1, 2):
            try:
                self.start()
                return self
            except (CompositorCrashed, CompositorStuck) as error:
                if attempt == 2:
                    self.__exit__(*sys.exc_info())
                    raise
                print(f"-- {error}; starting it once more. What its processes said:", flush=True)
                self.processes.report(file=sys.stdout)
                self.close(keep_logs=True)
                self.fresh()
            except BaseException:
                # A session that does not come up shows its processes' logs too.
                self.__exit__(*sys.exc_info())
                raise
        return self

    def __exit__(self, kind, value, traceback):
        failed = kind is not None and not issubclass(kind, SystemExit)
        self.close(keep_logs=failed)
        if failed:
            print(f"-- {self.kind}: what the session's processes said", flush=True)
            self.processes.report(file=sys.stdout)

    def private_folder(self, owner=None):
        return self.processes.folder(f"lunotar-{self.kind}-", owner)

    # -- start -------------------------------------------------------------

    def start(self):
        require("Xvfb")
        require(COMPOSITORS[self.kind])
        self.client_runtime = self.private_folder()
        self.start_xvfb()
        {"weston": self.start_weston, "mutter": self.start_mutter,
         "sway": self.start_sway, "kwin": self.start_kwin,
         "gnome-shell": self.start_gnome_shell}[self.kind]()
        if self.kind == "weston":
            # weston's focus and its windows are followed through the tree.
            self.start_accessibility()

    def start_accessibility(self):
        """A session bus with the accessibility bus on it, for the clients
        started from now on; returns the tree reader."""
        if self.tree is None:
            env = self.client_env()
            _, self.bus_address = start_session_bus(self.processes, env)
            env = self.client_env()
            start_accessibility_bus(self.processes, env)
            self.tree = Accessibility(self.processes, env)
        return self.tree

    def start_xvfb(self):
        _, self.display = start_xvfb(self.processes, SCREEN)

    def base_env(self, runtime):
        env = {key: value for key, value in os.environ.items()
               if key not in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK",
                              "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM")}
        env["DISPLAY"] = self.display
        env["XDG_RUNTIME_DIR"] = runtime
        return env

    def wait_for_socket(self, process, runtime, name=None):
        def found():
            status = process.poll()
            if status is not None:
                # By a signal: negative, or 128 + the signal from a shell
                # or dbus-run-session around it.
                crashed = CompositorCrashed if status < 0 or status > 128 else SessionError
                raise crashed(f"{self.kind} exited with {status} at start")
            names = [name] if name else sorted(
                entry for entry in os.listdir(runtime)
                if entry.startswith("wayland-") and not entry.endswith(".lock"))
            for entry in names:
                path = os.path.join(runtime, entry)
                if os.path.exists(path):
                    return path
            return None
        path = poll(found, 20)
        if not path:
            raise SessionError(f"{self.kind} opened no Wayland socket within 20 s")
        self.socket = path
        if self.headless():
            # Its seat has a keyboard only once remote input has begun.
            try:
                self.remote_input = RemoteInput(self.compositor_bus)
            except HarnessError as error:
                raise SessionError(f"{self.kind}: {error}") from error
        # The socket exists before the compositor has an output and a seat:
        # a client that gets through a round trip sees both.
        if not poll(self.answers_clients, 20):
            # Whether it still speaks the wire protocol tells a hung
            # compositor from one that keeps the focus from every client.
            synced = "answers" if self.round_trip(2) else "does not answer either"
            raise CompositorStuck(f"{self.kind} does not answer clients; "
                                  f"a wl_display.sync it {synced}")

    def answers_clients(self):
        if self.kind == "gnome-shell":
            return self.leave_overview()
        if self.kind == "kwin":
            # Withdraws no one's selection: there is none yet.
            return self.run_client(["wl-copy", "--clear"]).returncode == 0
        return self.run_client(["wl-paste", "--list-types"]).returncode in (0, 1)

    def start_weston(self):
        # The headless backend has no seat, hence no clipboard.
        runtime = self.private_folder()
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w", encoding="utf-8") as file:
            file.write(WESTON_CONFIG)
        process = self.spawn(
            [require("weston"), "--backend=x11-backend.so", "--use-pixman",
             f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}", "--socket=wl-lunotar",
             f"--config={config}"],
            env=self.base_env(runtime))
        self.wait_for_socket(process, runtime, "wl-lunotar")

    def headless(self):
        """Mutter or GNOME Shell 50, which cannot run nested any more."""
        return self.kind in ("mutter", "gnome-shell") and not nests(COMPOSITORS[self.kind])

    def mutter_argv(self, env):
        """How Mutter (and GNOME Shell) starts: nested in the Xvfb up to 49,
        on one session bus of its own; headless with a virtual monitor of
        the output's size from 50, on a session bus that the remote input
        reaches too. Either way with its Xwayland."""
        program = COMPOSITORS[self.kind]
        argv = [require(program), "--wayland"] + display_options(program) + \
            ["--wayland-display=wl-lunotar"]
        if not self.headless():
            return [require("dbus-run-session"), "--"] + argv
        _, self.compositor_bus = start_session_bus(self.processes, env,
                                                   name=f"{self.kind}-dbus-daemon")
        env["DBUS_SESSION_BUS_ADDRESS"] = self.compositor_bus
        return argv

    def start_mutter(self):
        runtime = self.private_folder()
        env = self.base_env(runtime)
        env["HOME"] = runtime
        process = self.spawn(self.mutter_argv(env), env=env, name="mutter")
        self.compositor = process
        self.compositor_runtime = runtime
        self.wait_for_socket(process, runtime, "wl-lunotar")

    def start_sway(self):
        # sway refuses to run as root.
        runtime = self.private_folder(owner=NOBODY)
        config = os.path.join(runtime, "config")
        with open(config, "w", encoding="utf-8") as file:
            file.write(SWAY_CONFIG)
        os.chown(config, NOBODY, NOBODY)
        env = self.base_env(runtime)
        env.update(HOME=runtime, WLR_BACKENDS="x11", WLR_RENDERER="pixman",
                   WLR_X11_OUTPUTS="1", WLR_LIBINPUT_NO_DEVICES="1")
        process = self.spawn([require("sway"), "-c", config], env=env,
                             user=NOBODY if os.geteuid() == 0 else None, name="sway")
        self.sway_runtime = runtime
        self.wait_for_socket(process, runtime)

    def start_kwin(self):
        # Debian's kwin_wayland carries a file capability (cap_sys_resource)
        # that a container may refuse to execute; a copy without it runs the
        # same, inside a session bus of its own.
        runtime = self.private_folder()
        kwin = os.path.join(runtime, "kwin_wayland")
        shutil.copy(require("kwin_wayland"), kwin)
        env = self.base_env(runtime)
        env.update(HOME=runtime, XDG_CONFIG_HOME=os.path.join(runtime, "config"),
                   KDE_DEBUG="1")  # no crash dialog
        # A session bus of its own that Plasma's shell can join (its clipboard
        # history lives there from Plasma 6 on).
        _, self.compositor_bus = start_session_bus(self.processes, env, name="kwin-dbus-daemon")
        env["DBUS_SESSION_BUS_ADDRESS"] = self.compositor_bus
        process = self.spawn(
            [kwin, "--x11-display", self.display,
             "--socket", "wl-lunotar", "--width", str(OUTPUT[0]), "--height", str(OUTPUT[1])],
            env=env)
        self.wait_for_socket(process, runtime, "wl-lunotar")

    def start_gnome_shell(self):
        if os.geteuid() != 0 and os.path.isdir("/run/systemd"):
            raise SessionError("GNOME Shell needs a mount namespace of its own to hide "
                               "/run/systemd from it: run the suite as root")
        runtime = self.private_folder()
        bus_socket = os.path.join(runtime, "system_bus_socket")
        config = os.path.join(runtime, "system-bus.conf")
        with open(config, "w", encoding="utf-8") as file:
            file.write(SYSTEM_BUS_CONFIG.format(socket=bus_socket))
        env = self.base_env(runtime)
        env["HOME"] = runtime
        bus = self.spawn([require("dbus-daemon"), f"--config-file={config}", "--nofork",
                          "--nopidfile"], env=env,
                         name="system-dbus-daemon")
        if not poll(lambda: bus.poll() is not None or os.path.exists(bus_socket), 10) or \
                bus.poll() is not None:
            raise SessionError("the private system bus for GNOME Shell did not start")
        env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={bus_socket}"
        process = self.spawn(
            [require("unshare"), "--mount", "--propagation", "private",
             "sh", "-c", GNOME_SHELL_START, "sh"] + self.mutter_argv(env),
            env=env, name="gnome-shell")
        self.compositor = process
        self.compositor_runtime = runtime
        self.wait_for_socket(process, runtime, "wl-lunotar")

    def leave_overview(self):
        """GNOME Shell starts in its overview, where no window has the focus
        (and wl-paste, which needs it, waits): Escape leaves it, as a user
        would."""
        self.key("Escape")
        try:
            # The overview opens with an animation a moment after start: an
            # answer before that says nothing, so two in a row a second
            # apart are asked for.
            for attempt in range(2):
                time.sleep(attempt)
                if self.run_client(["wl-paste", "--list-types"], timeout=2).returncode not in (0, 1):
                    return False
            return True
        except SessionError:
            return False

    # -- clients -----------------------------------------------------------

    def client_env(self, extra=None):
        """What a client of the session gets: its Wayland socket, and on
        Mutter and GNOME Shell their Xwayland, as a session gives its clients
        (elsewhere DISPLAY is the Xvfb the compositor runs in, which shows
        nothing of the Wayland clipboard)."""
        env = self.base_env(self.client_runtime)
        env["WAYLAND_DISPLAY"] = self.socket
        env["QT_QPA_PLATFORM"] = "wayland"
        env.update(self.xwayland_env())
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        if extra:
            env.update(extra)
        return env

    def xwayland_env(self):
        """DISPLAY and XAUTHORITY of Mutter's Xwayland (Mutter names its
        display in its log and keeps the cookie in its runtime folder); empty
        on the other compositors."""
        if self.kind not in ("mutter", "gnome-shell"):
            return {}
        if self.xwayland is None:
            log = next((path for name, path in self.processes.logs
                        if name in ("mutter", "gnome-shell")), None)
            def named():
                with open(log, encoding="utf-8", errors="replace") as file:
                    found = re.search(r"Using public X11 display (:\d+)", file.read())
                return found.group(1) if found else None
            display = poll(named, 20) if log else None
            cookies = glob.glob(os.path.join(self.compositor_runtime, ".mutter-Xwaylandauth.*"))
            if not display or not cookies:
                raise SessionError(f"{self.kind} names no Xwayland display in its log")
            self.xwayland = {"DISPLAY": display, "XAUTHORITY": cookies[0]}
        return self.xwayland

    def run_client(self, argv, timeout=10, input_text=None):
        try:
            return self.processes.run([require(argv[0])] + argv[1:], env=self.client_env(),
                                      timeout=timeout, input_text=input_text,
                                      name=os.path.basename(argv[0]))
        except HarnessError as error:
            raise SessionError(str(error)) from error

    def paste_types(self):
        """The selection's types, or None when there is no selection."""
        if self.kind == "kwin":
            try:
                result = self.run_client(["wl-paste", "--list-types"], timeout=KWIN_EMPTY_ANSWER)
            except SessionError:
                if not self.round_trip():
                    raise SessionError("kwin does not answer clients any more")
                return None
            return [line for line in result.stdout.splitlines() if line] \
                if result.returncode == 0 else None
        result = self.run_client(["wl-paste", "--list-types"])
        if result.returncode != 0:
            return None
        return [line for line in result.stdout.splitlines() if line]

    def round_trip(self, timeout=5):
        """Whether the compositor answers a wl_display.sync: the wire
        protocol spoken directly, so that nothing here depends on the
        selection."""
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
                connection.settimeout(timeout)
                connection.connect(self.socket)
                # object 1 (wl_display), opcode 0 (sync), 12 bytes, new id 2
                connection.sendall(struct.pack("<IHHI", 1, 0, 12, 2))
                received = b""
                while True:
                    chunk = connection.recv(4096)
                    if not chunk:
                        return False
                    received += chunk
                    while len(received) >= 8:
                        sender, opcode, size = struct.unpack_from("<IHH", received)
                        if sender == 2 and opcode == 0:  # wl_callback.done
                            return True
                        received = received[size:]
        except OSError:
            return False

    def paste_text(self, mime_type="text/plain"):
        if self.kind == "kwin" and self.paste_types() is None:
            return None
        result = self.run_client(["wl-paste", "--no-newline", "--type", mime_type])
        return result.stdout if result.returncode == 0 else None

    def xdotool(self, *args):
        env = self.base_env(self.client_runtime)
        result = self.processes.run([require("xdotool")] + list(args), env=env)
        if result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, result.args, result.stdout,
                                                result.stderr)

    def point_into_output(self, x=OUTPUT[0] // 2, y=OUTPUT[1] // 2):
        """X sends keys to the window under the pointer (no window manager
        in the Xvfb): the nested compositor's output window."""
        self.xdotool("mousemove", str(x), str(y))

    def key(self, keys):
        """Presses and releases like a person: the release comes after the
        press has been handled, so it brings the program a newer input
        serial, as real typing does. A headless compositor gets them as
        remote input; the others from the X server they run in."""
        if self.remote_input is not None:
            try:
                self.remote_input.press(keys, KEY_HOLD)
            except HarnessError as error:
                raise SessionError(str(error)) from error
            return
        self.point_into_output()
        self.xdotool("keydown", keys)
        time.sleep(KEY_HOLD)
        self.xdotool("keyup", keys)

    def close_focused_window(self, pid):
        """Asks for the focused window to be closed, as its user would: Alt+F4
        on Mutter (its default binding) and sway (bound in our config).
        weston has no such binding, and Qt draws the window's close button
        itself, outside the accessibility tree: there the keyboard user's
        way is taken, the window's own Ctrl+W, which closes it through the
        same close event."""
        # Headless Mutter and GNOME Shell 50 now and then hand Alt+F4 from
        # remote input to the window as a key (its protocol log shows F4
        # with Alt held, and no close) instead of closing it: there, too,
        # the window's own Ctrl+W.
        keys = "ctrl+w" if self.kind == "weston" or self.headless() else "alt+F4"
        if self.tree is None and keys == "alt+F4":
            self.key(keys)
            return
        # With the tree at hand, the keys go again until the window has left
        # it: a key lost on its way does not leave the window open.
        def closed():
            self.refocus(pid)
            self.key(keys)
            return poll(lambda: self.main_window(pid) is None, 1)
        if self.tree is None:
            raise SessionError(f"closing the window on {self.kind} needs the tree "
                               "(start_accessibility)")
        if not poll(closed, 10, interval=0):
            raise SessionError(f"the window does not close on {self.kind}")

    def main_window(self, pid):
        """The main window of the program with this pid in the tree, or None
        while there is none (not yet mapped, or closed). Only that program
        is asked: another one on the bus may not answer (a portal's GTK
        helper without a display of its own)."""
        found = self.tree.controls(**MAIN_WINDOW, pid=pid)
        if len(found) > 1:
            raise SessionError(f"more than one main window: {found}")
        return found[0] if found else None

    def save_screenshot(self, name):
        """Keeps the screen of a failed case for a look afterwards."""
        path = os.path.join(tempfile.gettempdir(), f"lunotar-wayland-{self.kind}-{name}.png")
        subprocess.run([require("import"), "-display", self.display, "-window", "root", path],
                       check=False)
        print(f"screen saved in {path}", flush=True)

    def refocus(self, pid):
        """weston leaves the focus nowhere when a client that held it for a
        moment (wl-paste, wl-copy) goes away. Its window switcher (Super+Tab,
        activated as Super is released) gives it back, as it would to a
        user; the tree tells when our window is the active one again.
        Mutter gives the focus back by itself, and on sway those clients
        never take it."""
        if self.kind != "weston":
            return
        def focused():
            window = self.main_window(pid)
            if window is None:
                raise SessionError("our window is not on the screen")
            if "active" in window.states:
                return True
            self.key("super+Tab")
            return False
        if not poll(focused, 10, interval=0.2):
            raise SessionError("our window does not take the focus on weston")
