"""Keys for a compositor that has no window to type into: Mutter and GNOME
Shell 50 run headless (their nested mode is gone), and take input through
Mutter's remote desktop D-Bus interface, as a remote desktop client gives it.
The seat has a keyboard only once such a session has sent a key.
"""

import time

from .processes import HarnessError, poll

SERVICE = "org.gnome.Mutter.RemoteDesktop"
PATH = "/org/gnome/Mutter/RemoteDesktop"
SESSION_INTERFACE = "org.gnome.Mutter.RemoteDesktop.Session"

# Linux input event codes (linux/input-event-codes.h) of the keys the tests
# press, by the names xdotool gives them.
_ROWS = {16: "qwertyuiop", 30: "asdfghjkl", 44: "zxcvbnm", 2: "1234567890"}
KEYCODES = {letter: first + index for first, row in _ROWS.items()
            for index, letter in enumerate(row)}
KEYCODES.update({"ctrl": 29, "shift": 42, "alt": 56, "super": 125, "Escape": 1, "Tab": 15,
                 "Return": 28, "space": 57, "BackSpace": 14, "Delete": 111,
                 "Up": 103, "Down": 108, "Left": 105, "Right": 106})
KEYCODES.update({f"F{number}": 58 + number for number in range(1, 11)})
KEYCODES.update({"F11": 87, "F12": 88})


def keycodes(keys):
    """"ctrl+shift+c" as the codes pressed in that order."""
    codes = []
    for name in keys.split("+"):
        code = KEYCODES.get(name, KEYCODES.get(name.lower()) if len(name) == 1 else None)
        if code is None:
            raise HarnessError(f"no key code for {name!r} (in {keys!r})")
        codes.append(code)
    return codes


class RemoteInput:
    """One remote desktop session on the compositor's session bus. It lives
    as long as this connection: closing it (or the compositor ending) ends
    the session."""

    def __init__(self, bus_address, timeout=20):
        from gi.repository import Gio  # python3-gi; only the headless compositors need it
        self._connection = Gio.DBusConnection.new_for_address_sync(
            bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        # The compositor takes its name on the bus a moment after its socket.
        self.session = poll(self._create_session, timeout, interval=0.1)
        if not self.session:
            raise HarnessError(f"the compositor offered no {SERVICE} within {timeout} s")
        self._call("Start")
        # A key no test uses: from now on the seat has a keyboard.
        self.press("shift")

    def _create_session(self):
        from gi.repository import GLib
        try:
            reply = self._connection.call_sync(SERVICE, PATH, SERVICE, "CreateSession", None,
                                               None, 0, 5000, None)
        except GLib.Error:
            return None
        return reply.unpack()[0]

    def _call(self, method, parameters=None):
        from gi.repository import GLib
        try:
            self._connection.call_sync(SERVICE, self.session, SESSION_INTERFACE, method,
                                       parameters, None, 0, 5000, None)
        except GLib.Error as error:
            raise HarnessError(f"remote desktop {method}: {error.message}") from error

    def _key(self, code, pressed):
        from gi.repository import GLib
        self._call("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))

    def press(self, keys, hold=0.08):
        """Presses the keys in order, holds them, releases them in reverse.
        A moment passes after each press, as with fingers: a key that
        arrives with its modifier in one go is now and then taken without
        it (Alt+F4 as a plain F4)."""
        codes = keycodes(keys)
        for code in codes:
            self._key(code, True)
            time.sleep(hold / 2)
        time.sleep(hold / 2)
        for code in reversed(codes):
            self._key(code, False)

    def close(self):
        try:
            self._connection.close_sync(None)
        except Exception:  # noqa: BLE001 - the compositor may be gone already
            pass
