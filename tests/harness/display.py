"""A private X server (Xvfb), optionally with a window manager, and the
user's hands on it through xdotool: keys pressed and released, clicks,
windows searched with a time limit. The one place in the tree that starts
Xvfb."""

import os
import time

from .processes import HarnessError, poll, require

# How long a key is held down, in seconds: a release that follows the press
# at once can reach a program before it has handled the press.
KEY_HOLD = 0.08
# The X key codes of the function keys in Xvfb's keymap (evdev). xdotool
# given the name F10 may add a modifier: newer keymaps (Debian testing's)
# list F10 on four levels of its key, and xdotool picks one that needs Alt,
# so that the program sees Alt+F10. Given the key code, it presses that key
# alone, as a finger does.
FUNCTION_KEYCODES = {f"F{number}": str(66 + number) for number in range(1, 11)}
FUNCTION_KEYCODES.update({"F11": "95", "F12": "96"})


def xdotool_key(combination):
    """The name to give xdotool for a key combination ("ctrl+shift+c")."""
    return FUNCTION_KEYCODES.get(combination, combination)


# Variables that would lead a client to the user's own session.
FOREIGN_SESSION = ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS",
                   "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME")


def start_xvfb(processes, size=(1600, 1000), black_root=False, name="Xvfb"):
    """Starts Xvfb on a display it picks itself (-displayfd: it writes the
    number once it accepts connections, so two runs never race for one);
    returns (process, ":N").
    -noreset: a server that resets whenever its last client leaves refuses
    the connections that come in meanwhile."""
    read_end, write_end = os.pipe()
    argv = [require("Xvfb"), "-displayfd", str(write_end), "-screen", "0",
            f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-noreset"]
    if black_root:
        argv.append("-br")
    try:
        process = processes.spawn(argv, env=dict(os.environ), name=name, pass_fds=(write_end,))
    finally:
        os.close(write_end)
    with os.fdopen(read_end) as ready:
        answer = ready.readline().strip()
    log = processes.logs[-1][1]
    if not answer.isdigit():
        processes.stop(process)
        raise HarnessError(f"Xvfb did not start (exit status {process.returncode}; see {log})")
    # What it said while it looked for a free display ("server already
    # running" for each one taken) would fill a failure's view of its log;
    # it writes in append mode, so later lines still land.
    with open(log, "r+b") as file:
        file.truncate(0)
    return process, f":{answer}"


class Display:
    """An Xvfb of its own, and a window manager on it if asked for
    (window_manager="openbox"). Without one nothing gives a window the
    focus, so press() focuses the window itself."""

    def __init__(self, processes, size=(1600, 1000), window_manager=None, black_root=False):
        self.processes = processes
        self.size = size
        self.window_manager = window_manager
        self.black_root = black_root
        self.server = None
        self.name = None

    @classmethod
    def existing(cls, processes, name):
        """The hands (xdotool) on a display started elsewhere."""
        display = cls(processes)
        display.name = name
        return display

    def start(self):
        self.server, self.name = start_xvfb(self.processes, self.size, self.black_root)
        if self.window_manager:
            self.start_window_manager(self.window_manager)
        return self

    def start_window_manager(self, program):
        argv = [require(program)]
        if program == "openbox":
            argv += ["--sm-disable"]
        self.processes.spawn(argv, env=self.env(), name=program)
        # A window manager selects SubstructureRedirect on the root window;
        # xprop shows the property it sets once it manages the screen.
        if not poll(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.processes.run(
                [require("xprop"), "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env()).stdout,
                10):
            raise HarnessError(f"{program} did not take over the display {self.name}")

    def env(self, base=None, **extra):
        """An environment for X clients of this display only: no Wayland
        socket, no session bus of the user's (a caller adds its own)."""
        env = {key: value for key, value in (base or os.environ).items()
               if key not in FOREIGN_SESSION}
        env.update(DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        env.update(extra)
        return env

    # -- xdotool ---------------------------------------------------------------

    def xdotool(self, *args, check=True, timeout=15):
        result = self.processes.run([require("xdotool")] + [str(a) for a in args],
                                    env=self.env(), timeout=timeout)
        if check and result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
        return result

    def windows(self, name=None, pid=None, visible=True):
        """The ids of the windows that match all that is given, now."""
        args = ["search", "--all"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", pid]
        args += ["--name", name or "."]
        result = self.xdotool(*args, check=False)
        return result.stdout.split() if result.returncode == 0 else []

    def find_window(self, name="^Lunotar$", pid=None, timeout=30, visible=True):
        """The first window that matches, waiting up to timeout seconds. A
        search fails at once when a window it walks goes away meanwhile (as
        another program's do while it exits), so it is tried again."""
        found = poll(lambda: self.windows(name, pid, visible), timeout, interval=0.1)
        if not found:
            raise HarnessError(f"no window {name!r}{f' of process {pid}' if pid else ''} "
                               f"within {timeout} s")
        return found[0]

    def has_window(self, name="^Lunotar$", pid=None):
        return bool(self.windows(name, pid))

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def press(self, window, keys):
        """Focuses window and presses keys (xdotool names, "ctrl+shift+c"),
        each combination released after it was held. Returns whether the
        press went out; a shortcut that closes the window makes xdotool fail
        on the release, which is for the caller to see from the effect."""
        try:
            self.focus(window)
        except HarnessError:
            return False
        pressed = True
        for combination in keys.split():
            pressed = self.xdotool("keydown", "--window", window, xdotool_key(combination),
                                   check=False).returncode == 0 and pressed
            time.sleep(KEY_HOLD)
            # Released in any case: keys left down in the server, which lives
            # on from case to case, would make the next press of them unseen.
            self.xdotool("keyup", xdotool_key(combination), check=False)
        return pressed

    def key(self, keys):
        """Presses keys in the focused window."""
        for combination in keys.split():
            self.xdotool("keydown", xdotool_key(combination))
            time.sleep(KEY_HOLD)
            self.xdotool("keyup", xdotool_key(combination), check=False)

    def move(self, x, y, window=None):
        args = ["mousemove"] + (["--window", window] if window else []) + [int(x), int(y)]
        self.xdotool(*args)

    def click(self, x, y, window=None, button=1):
        """Moves there (screen coordinates, or the window's), rests a moment
        as a hand would, then clicks."""
        self.move(x, y, window)
        time.sleep(KEY_HOLD)
        self.xdotool("click", button)

    def click_control(self, control, button=1):
        """Clicks the middle of a control found through the accessibility
        tree (its extents are screen coordinates on X11)."""
        x, y = control.center
        self.click(x, y, button=button)

    def drag(self, start, end, steps=10):
        """Presses the button at start and moves to end in steps, as a hand
        drags, then releases."""
        self.move(*start)
        self.xdotool("mousedown", 1)
        try:
            for step in range(1, steps + 1):
                self.move(start[0] + (end[0] - start[0]) * step / steps,
                          start[1] + (end[1] - start[1]) * step / steps)
                time.sleep(0.02)
        finally:
            self.xdotool("mouseup", 1, check=False)

    def screenshot(self, path, window="root"):
        """Saves the screen (or a window) as an image file, for a person to
        look at; nothing here reads its pixels."""
        self.processes.run([require("import"), "-display", self.name, "-window", window, path],
                           env=self.env(), timeout=30, check=True)
        return path


def terminate_on_signal():
    """Makes SIGTERM (a ctest timeout) leave through the cleanup code, so
    that nothing a test started outlives it: as KeyboardInterrupt, the one
    exception unittest does not take for a test's error and go on with the
    next test."""
    import signal

    def interrupt(*_):
        # Once: a second SIGTERM must not cut short the cleanup the first
        # began. A handler, not SIG_IGN, which what the cleanup starts
        # would inherit.
        signal.signal(signal.SIGTERM, lambda *_: None)
        raise KeyboardInterrupt("stopped by SIGTERM")
    signal.signal(signal.SIGTERM, interrupt)


__all__ = ["Display", "start_xvfb", "KEY_HOLD", "terminate_on_signal"]
