"""The X11 clipboard and primary selection as any other program sees them,
read and served with xclip."""

import subprocess

from .processes import HarnessError, poll, require

# What our copies carry, so that clipboard managers keep them out of their
# history; also how a test tells our copy from anybody else's.
HINT = "x-kde-passwordManagerHint"


class X11Clipboard:
    def __init__(self, display):
        self.display = display

    def _xclip(self, *args, timeout=10):
        return self.display.processes.run([require("xclip")] + list(args),
                                          env=self.display.env(), timeout=timeout)

    def text(self, selection="clipboard", target=None):
        """The selection's text, or None when nobody owns it (or the owner
        offers nothing of that target)."""
        args = ["-o", "-selection", selection]
        if target:
            args += ["-t", target]
        result = self._xclip(*args)
        return result.stdout if result.returncode == 0 else None

    def targets(self, selection="clipboard"):
        text = self.text(selection, "TARGETS")
        return text.split() if text else []

    def is_ours(self, selection="clipboard"):
        return HINT in self.targets(selection)

    def wait_for_copy(self, timeout=10, other_than=None, hint=HINT):
        """Waits until a copy that carries the hint (and differs from
        other_than) is on the clipboard; returns its text, or None."""
        def copied():
            if hint not in self.targets():
                return None
            text = self.text()
            return text if text and text != other_than else None
        return poll(copied, timeout, interval=0.1)

    def offer(self, text, selection="clipboard"):
        """Another program copies text: xclip serves it in the foreground
        until it loses the selection or is stopped. Returns its process,
        once the text can be read."""
        process = self.display.processes.spawn(
            [require("xclip"), "-quiet", "-selection", selection, "-i"], env=self.display.env(),
            name="xclip-offer", stdin=subprocess.PIPE)
        process.stdin.write(text.encode())
        process.stdin.close()
        if not poll(lambda: self.text(selection) == text, 10, interval=0.1):
            raise HarnessError(f"xclip's copy is not on the {selection} selection")
        return process
