#!/usr/bin/env python3
"""The harness's own promises, which every end-to-end test leans on: a stop
ends a whole process group (also what outlives its leader and ignores
SIGTERM), a failing test shows what its processes wrote to stderr and a
passing one leaves no logs, and the display comes up with a clipboard that
another program can own."""

import io
import os
import shutil
import sys
import unittest
from contextlib import redirect_stderr

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402
from harness import group_members, poll  # noqa: E402

MARKER = "lunotar-harness-marker-7f3a"


class Inner(harness.TestCase):
    """Run by the tests below, not by the loader (no test_ prefix)."""

    def failing(self):
        Inner.log_dir = self.processes.log_dir
        self.processes.spawn(["sh", "-c", f"echo {MARKER} >&2; sleep 600"], name="chatty")
        poll(lambda: any(MARKER in "\n".join(lines) for _, _, lines in self.processes.tails()),
             5)
        self.fail("on purpose")

    def passing(self):
        self.processes.spawn(["sh", "-c", f"echo {MARKER} >&2; sleep 600"], name="chatty")
        Inner.log_dir = self.processes.log_dir


class HarnessTest(harness.TestCase):

    def test_stop_ends_the_whole_group(self):
        leader = self.processes.spawn(["sh", "-c", "sleep 600 & sleep 600 & wait"])
        self.assertTrue(poll(lambda: len(group_members(leader.pid)) >= 3, 5))
        self.processes.stop(leader)
        self.assertEqual(group_members(leader.pid), [])

    def test_stop_ends_what_outlives_its_leader_and_ignores_sigterm(self):
        leader = self.processes.spawn(["sh", "-c", "(trap '' TERM; exec sleep 600) & exit 0"])
        self.assertTrue(poll(lambda: leader.poll() is not None and group_members(leader.pid), 5))
        self.processes.stop(leader, grace=0.5)
        self.assertEqual(group_members(leader.pid), [])

    def test_a_report_nobody_reads_still_stops_everything(self):
        """As when a test's output goes to a pipe whose reader has gone."""
        processes = harness.Processes("unread")
        sleeper = processes.spawn(["sh", "-c", f"echo {MARKER} >&2; exec sleep 600"])
        read_end, write_end = os.pipe()
        os.close(read_end)
        gone = open(write_end, "w", encoding="utf-8", buffering=1)
        try:
            with redirect_stderr(gone), self.assertRaises(RuntimeError), processes:
                raise RuntimeError("a failing script")
        finally:
            try:
                gone.close()
            except BrokenPipeError:
                pass
        self.assertEqual(group_members(sleeper.pid), [])
        shutil.rmtree(processes.log_dir)

    def run_inner(self, name):
        result = unittest.TestResult()
        shown = io.StringIO()
        with redirect_stderr(shown):
            Inner(name).run(result)
        return result, shown.getvalue()

    def test_a_failure_shows_the_stderr_of_its_processes(self):
        result, shown = self.run_inner("failing")
        self.assertEqual(len(result.failures), 1)
        self.assertIn(MARKER, shown)
        self.assertIn("chatty", shown)
        # A failure's logs stay for a look; this one was on purpose.
        self.assertTrue(os.path.isdir(Inner.log_dir))
        shutil.rmtree(Inner.log_dir)

    def test_a_pass_shows_nothing_and_leaves_no_logs(self):
        result, shown = self.run_inner("passing")
        self.assertTrue(result.wasSuccessful())
        self.assertNotIn(MARKER, shown)
        self.assertFalse(os.path.exists(Inner.log_dir))

    def test_display_with_a_clipboard(self):
        display = harness.Display(self.processes, size=(640, 480)).start()
        self.assertRegex(display.name, r"^:\d+$")
        clipboard = harness.X11Clipboard(display)
        self.assertIsNone(clipboard.text())
        clipboard.offer("Grüße aus dem Test")
        self.assertEqual(clipboard.text(), "Grüße aus dem Test")
        self.assertFalse(clipboard.is_ours())
        with self.assertRaisesRegex(harness.HarnessError, "no window"):
            display.find_window("^Nichts dergleichen$", timeout=0.5)


if __name__ == "__main__":
    harness.main()
