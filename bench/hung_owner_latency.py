#!/usr/bin/env python3
"""Prints how fast the program's window answers a window manager's ping
(_NET_WM_PING) on X11, with nobody holding the clipboard and while a program
that never answers holds it, in both modes.

    bench/hung_owner_latency.py --app build/bin/lunotar_testapp \\
        --hung-owner build/bin/lunotar_hung_owner --window-ping build/bin/lunotar_window_ping

Before the fix the window did not answer for 10 s after the owner took the
clipboard; the test (tests/app/hung_owner_test.py) only tells an answer from
such a freeze, this prints the figures.
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
import harness  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.processes import Processes  # noqa: E402
import hung_owner_test  # noqa: E402

PINGS = 50


def summary(latencies):
    answered = sorted(latency for latency in latencies if latency is not None)
    if not answered:
        return "no answer"
    return (f"median {statistics.median(answered):.2f} ms, "
            f"95th {answered[int(0.95 * (len(answered) - 1))]:.2f} ms, "
            f"max {answered[-1]:.2f} ms, {len(latencies) - len(answered)} unanswered")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True)
    parser.add_argument("--hung-owner", required=True)
    parser.add_argument("--window-ping", required=True)
    harness.options.__dict__.update(vars(parser.parse_args()))
    for mode in ("Passwort", "Passphrase"):
        processes = Processes("hung-owner-latency")
        try:
            desktop = Desktop(processes).start()
            app, window = desktop.start_program(harness.options.app)
            if mode == "Passphrase":
                desktop.click("Passphrase", pid=app.pid)
                desktop.control("Trennzeichen", role="text", pid=app.pid)
            quiet = hung_owner_test.ping_window(desktop, window, PINGS)
            hung_owner_test.start_hung_owner(desktop)
            hung = hung_owner_test.ping_window(desktop, window, PINGS)
            print(f"{mode:10}  nobody owns the clipboard: {summary(quiet)}")
            print(f"{mode:10}  a hung owner holds it:     {summary(hung)}", flush=True)
        finally:
            processes.close()


if __name__ == "__main__":
    main()
