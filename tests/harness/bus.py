"""A private D-Bus session bus, and the accessibility bus on it."""

import os

from .processes import HarnessError, poll, require

ATSPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def start_session_bus(processes, env, name="dbus-daemon"):
    """Starts a session bus daemon of its own; returns (process, address).
    Anything it starts on demand lives in its process group and goes with
    it."""
    read_end, write_end = os.pipe()
    try:
        process = processes.spawn([require("dbus-daemon"), "--session", "--nofork", "--nopidfile",
                                   f"--print-address={write_end}"], env=env, name=name,
                                  pass_fds=(write_end,))
    finally:
        os.close(write_end)
    with os.fdopen(read_end) as answer:
        address = answer.readline().strip()
    if not address:
        raise HarnessError("the session bus did not start")
    return process, address


def start_accessibility_bus(processes, env):
    """Starts the AT-SPI bus launcher on the session bus of env (it starts
    the accessibility bus and its registry) and waits until it answers.
    Programs then reach it through org.a11y.Bus; Qt exposes its tree there
    with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1."""
    if not os.access(ATSPI_LAUNCHER, os.X_OK):
        raise HarnessError(f"{ATSPI_LAUNCHER} is missing (at-spi2-core, see "
                           "scripts/packages/test.txt)")
    process = processes.spawn([ATSPI_LAUNCHER, "--launch-immediately"], env=env,
                              name="at-spi-bus-launcher")

    def answers():
        if process.poll() is not None:
            raise HarnessError(f"at-spi-bus-launcher exited with {process.returncode}")
        # Asked of the bus daemon, not of org.a11y.Bus: a call to the name
        # would have the daemon start a launcher of its own.
        result = processes.run([require("gdbus"), "call", "--session", "--dest",
                                "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                "--method", "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus"],
                               env=env, name="gdbus")
        return result.returncode == 0 and "true" in result.stdout
    if not poll(answers, 15, interval=0.1):
        raise HarnessError("the accessibility bus did not come up")
    return process
