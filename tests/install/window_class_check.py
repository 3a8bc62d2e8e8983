#!/usr/bin/env python3
"""The window that the installed program opens carries the X11 class that
its desktop entry names, so that the desktop can match it with its
launcher. On a display of its own (tests/harness); a failure shows what the
program wrote to stderr.

    window_class_check.py PROGRAM STARTUP_WM_CLASS
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402


def main():
    program, expected = sys.argv[1:]
    harness.terminate_on_signal()
    with harness.Processes("window-class") as processes:
        desktop = harness.Desktop(processes, bus=False, accessibility=False).start()
        _, window = desktop.start_program(program)
        result = desktop.run([harness.require("xprop"), "-id", window, "WM_CLASS"], check=True)
        found = re.search(r'WM_CLASS\(STRING\) = "(.*)", "(.*)"', result.stdout)
        wm_class = found.group(2) if found else result.stdout.strip()
        if wm_class != expected:
            raise harness.HarnessError(f"window class is {wm_class!r}, StartupWMClass is "
                                       f"{expected!r}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except harness.HarnessError as error:
        print(f"FAIL: {error}")
        sys.exit(1)
