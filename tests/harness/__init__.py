"""The end-to-end harness of Lunotar's tests, scripts and benchmarks.

See README.md in this folder. The pieces:
  Processes, poll, require, HarnessError, group_members, find_in_group   processes.py
  Display, start_xvfb                      display.py
  start_session_bus, start_accessibility_bus   bus.py
  X11Clipboard, HINT                       clipboard.py
  Accessibility, Control                   accessibility.py
  Desktop                                  desktop.py
  TestCase, main, options                  testcase.py
  wlsession.Session                        wlsession.py (nested Wayland compositors)
"""

from .accessibility import Accessibility, Control
from .bus import start_accessibility_bus, start_session_bus
from .clipboard import HINT, X11Clipboard
from .desktop import Desktop
from .display import KEY_HOLD, Display, start_xvfb, terminate_on_signal
from .processes import (HarnessError, Processes, find_in_group, group_alive, group_members,
                        poll, require)
from .testcase import TestCase, main, options

__all__ = ["Accessibility", "Control", "start_accessibility_bus", "start_session_bus", "HINT",
           "X11Clipboard", "Desktop", "KEY_HOLD", "Display", "start_xvfb",
           "terminate_on_signal", "HarnessError", "Processes", "find_in_group", "group_alive", "group_members", "poll",
           "require", "TestCase",
           "main", "options"]
