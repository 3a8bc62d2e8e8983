#!/usr/bin/env python3
"""A clipboard owner that never answers must not freeze the window.

Qt's text fields ask the clipboard's owner for its types whenever the
clipboard changes hands; an owner that never answers (a hung program, one
stopped at a breakpoint) held the window for twice Qt's 5 s wait, in both
modes, since the separator field exists in both. Each case starts the program,
lets a program take the clipboard that then never reads its connection
again, and pings the window as a window manager does (_NET_WM_PING).
"""

import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

PINGS = 15
INTERVAL_MS = 200
# What has to be told apart is an answer from a window frozen in Qt's waits
# for the owner (5 s each, 10 s in all, and the first ping goes out as the
# first wait begins): so the bound sits well below 5 s and far above what a
# busy machine, which runs other tests beside this one, adds to an answer.
# The real latency is printed here and measured by bench/hung_owner_latency.
ANSWER_LIMIT_MS = 4000


def ping_window(desktop, window, pings=PINGS):
    """Pings the window; returns the latencies in ms (None: no answer)."""
    result = desktop.run([harness.options.window_ping, window, str(pings), str(INTERVAL_MS),
                          "15000"], timeout=pings * 16 + 10)
    latencies = []
    for line in result.stdout.split("\n"):
        if line.startswith("pong "):
            latencies.append(float(line.split()[1]))
        elif line == "none":
            latencies.append(None)
    return latencies


def start_hung_owner(desktop):
    owner = desktop.spawn([harness.options.hung_owner], stdout=subprocess.PIPE)
    line = owner.stdout.readline().decode().strip()
    if line != "owner":
        raise harness.HarnessError("the hung owner did not take the clipboard")
    return owner


class HungOwnerTest(harness.TestCase):

    def answers_while_an_owner_hangs(self, mode):
        desktop = self.start_desktop()
        app, window = desktop.start_program(harness.options.app)
        if mode == "Passphrase":
            # The mode switch by its name alone: its role has changed before.
            desktop.click("Passphrase", pid=app.pid)
            # The separator field, shown in this mode.
            desktop.control("Trennzeichen", role="text", pid=app.pid)
        self.assertTrue(all(ping_window(desktop, window, 2)), "the window does not answer pings")
        start_hung_owner(desktop)
        latencies = ping_window(desktop, window)
        answered = [latency for latency in latencies if latency is not None]
        print(f"MEASURE hung-owner x11 {mode}: median {statistics.median(answered):.1f} ms, "
              f"max {max(answered):.1f} ms of {len(answered)} pings" if answered else
              f"MEASURE hung-owner x11 {mode}: no answer", flush=True)
        self.assertEqual(len(answered), PINGS, f"pings without an answer: {latencies}")
        self.assertLess(max(answered), ANSWER_LIMIT_MS, f"latencies: {latencies}")
        # Still in working order: it quits on request.
        desktop.display.press(window, "ctrl+q")
        self.assertEqual(desktop.wait_exit(app, 30), 0)

    def test_password_mode(self):
        self.answers_while_an_owner_hangs("Passwort")

    def test_passphrase_mode(self):
        self.answers_while_an_owner_hangs("Passphrase")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--hung-owner", required=True)
    parser.add_argument("--window-ping", required=True)
    harness.main(parser)
