"""An X11 desktop for one test: a display, a session bus with the
accessibility bus, a fresh home, and the program started on them."""

import os
import subprocess

from .accessibility import Accessibility
from .bus import start_accessibility_bus, start_session_bus
from .clipboard import X11Clipboard
from .display import Display
from .processes import HarnessError, poll


class Desktop:
    """Everything a test of the real program on X11 needs.

    bus: a session bus of its own (False: none, and the programs get an
    address they cannot use, so that libdbus starts no daemon that outlives
    them). accessibility: the AT-SPI bus on it and a tree reader
    (self.accessibility); implies a bus."""

    def __init__(self, processes, size=(1600, 1000), window_manager=None, bus=True,
                 accessibility=True, black_root=False):
        self.processes = processes
        self.display = Display(processes, size, window_manager, black_root)
        self.want_bus = bus or accessibility
        self.want_accessibility = accessibility
        self.home = None
        self.env = None
        self.bus_address = None
        self.accessibility = None
        self.clipboard = X11Clipboard(self.display)

    def start(self):
        self.home = self.processes.folder("lunotar-home-")
        for sub in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700)
        self.display.start()
        env = self.display.env(
            HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
            XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
            KDE_DEBUG="1")  # no crash dialog of KDE programs
        if self.want_bus:
            _, self.bus_address = start_session_bus(self.processes, env)
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        else:
            env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        if self.want_accessibility:
            start_accessibility_bus(self.processes, env)
            self.accessibility = Accessibility(self.processes, env)
        self.env = env
        return self

    def program_env(self, **extra):
        """The environment of a program under test: this desktop's, its tree
        exposed on the accessibility bus."""
        env = dict(self.env)
        if self.want_accessibility:
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.update(extra)
        return env

    def spawn(self, argv, name=None, **kwargs):
        """Starts another program on this desktop (a manager, a helper)."""
        kwargs.setdefault("env", self.env)
        return self.processes.spawn(argv, name=name, **kwargs)

    def run(self, argv, **kwargs):
        kwargs.setdefault("env", self.env)
        return self.processes.run(argv, **kwargs)

    def start_program(self, path, args=(), name=None, window="^Lunotar$", timeout=30, env=None,
                      **kwargs):
        """Starts the program and waits for its main window; returns
        (process, window id)."""
        process = self.processes.spawn([path, *args], env=env or self.program_env(),
                                       name=name or os.path.basename(path), **kwargs)
        def shown():
            if process.poll() is not None:
                raise HarnessError(f"{os.path.basename(path)} exited with {process.returncode} "
                                   "before its window showed")
            return self.display.windows(window, process.pid)
        found = poll(shown, timeout, interval=0.1)
        if not found:
            raise HarnessError(f"{os.path.basename(path)} showed no window {window!r} "
                               f"within {timeout} s")
        return process, found[0]

    def wait_exit(self, process, timeout):
        """The exit status once process ends within timeout seconds, else
        None."""
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    # -- the program as a user sees it -----------------------------------------

    def control(self, name, role=None, pid=None, timeout=15):
        if self.accessibility is None:
            raise HarnessError("this desktop was started without accessibility")
        return self.accessibility.find(name=name, role=role, pid=pid, timeout=timeout)

    def click(self, name, role=None, pid=None, timeout=15):
        """Clicks the control with that accessible name, as a hand would."""
        control = self.control(name, role, pid, timeout)
        self.display.click_control(control)
        return control
