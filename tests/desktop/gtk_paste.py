#!/usr/bin/python3
"""Pastes the clipboard into a GTK 3 text field (Gtk.Entry's own paste, as
Ctrl+V does) and prints the field's text; exits with 1 when nothing came
within 10 s. Runs under Debian's Python, which has python3-gi."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    window = Gtk.OffscreenWindow()
    entry = Gtk.Entry()
    window.add(entry)
    window.show_all()
    entry.connect("changed", lambda *_: Gtk.main_quit())
    GLib.timeout_add_seconds(10, Gtk.main_quit)
    entry.paste_clipboard()
    Gtk.main()
    text = entry.get_text()
    if not text:
        return 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
