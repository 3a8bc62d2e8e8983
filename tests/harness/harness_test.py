#!/usr/bin/env python3
"""The harness's own promises, which every end-to-end test leans on: a stop
ends a whole process group (also what outlives its leader and ignores
SIGTERM), a failing test shows what its processes wrote to stderr and a
passing one leaves no logs, and the display comes up with a clipboard that
another program can own; a second SIGTERM during the cleanup that the first
began does not cut it short. Also what spawn() sets up for a process (resource
limits, capabilities dropped, its own log) and the skip status of main()."""

import io
import os
import resource
import shutil
import signal
import subprocess
import sys
import textwrap
import time
import unittest
from contextlib import redirect_stderr, redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402
from harness import group_members, poll  # noqa: E402

MARKER = "lunotar-harness-marker-7f3a"
# Where `import harness` finds the package.
HARNESS_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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

    def test_spawn_sets_resource_limits(self):
        limit = 400000 * 1024
        result = self.processes.run(["sh", "-c", "ulimit -S -v; ulimit -H -v"],
                                    limits={resource.RLIMIT_AS: (limit, limit)}, check=True)
        self.assertEqual(result.stdout.split(), ["400000", "400000"])

    @unittest.skipUnless(os.geteuid() == 0, "dropping capabilities needs root")
    def test_spawn_drops_capabilities(self):
        def bounding(**options):
            result = self.processes.run(["grep", "^CapBnd:", "/proc/self/status"],
                                        check=True, **options)
            return int(result.stdout.split()[1], 16)
        sys_ptrace = 1 << 19
        self.assertTrue(bounding() & sys_ptrace)
        self.assertFalse(bounding(drop_caps=("sys_ptrace",)) & sys_ptrace)

    def test_spawn_keeps_stderr_in_the_process_log(self):
        process = self.processes.spawn(["sh", "-c", f"echo {MARKER} >&2"], name="chatty")
        process.wait(10)
        self.assertTrue(process.log.startswith(self.processes.log_dir))
        self.assertEqual(self.processes.log_text(process), MARKER + "\n")

    def script_on_harness(self, name, body):
        """A test module that imports the harness, in a folder of this test;
        returns (folder, module path)."""
        folder = self.processes.folder()
        module = os.path.join(folder, name)
        with open(module, "w", encoding="utf-8") as file:
            file.write(f"import sys\nsys.path.insert(0, {HARNESS_PARENT!r})\nimport harness\n")
            file.write(textwrap.dedent(body))
        return folder, module

    def test_main_maps_an_all_skipped_run_to_the_skip_status(self):
        folder, module = self.script_on_harness("skipping_test.py", """\
            class Skipping(harness.TestCase):
                def test_skipped(self):
                    self.skipTest("not here")
                def test_failing(self):
                    self.fail("on purpose")
            harness.main(skip_status=77)
            """)
        def status(name):
            # The failing run's logs stay, in the folder that goes with this test.
            return subprocess.run([sys.executable, module, f"Skipping.{name}"], check=False,
                                  env=dict(os.environ, TMPDIR=folder),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=60).returncode
        self.assertEqual(status("test_skipped"), 77)
        self.assertEqual(status("test_failing"), 1)

    def test_a_second_sigterm_does_not_cut_the_cleanup_short(self):
        """As when an impatient caller (a CI runner, a user's kill loop)
        sends SIGTERM again while the first one's cleanup waits for a
        process that ignores it."""
        folder, module = self.script_on_harness("stubborn_test.py", """\
            import time
            class Stubborn(harness.TestCase):
                def test_waits(self):
                    deaf = self.processes.spawn(["sh", "-c", "trap '' TERM; sleep 600"])
                    print(deaf.pid, flush=True)
                    time.sleep(600)
            harness.main()
            """)
        script = self.processes.spawn([sys.executable, module], stdout=subprocess.PIPE,
                                      env=dict(os.environ, TMPDIR=folder), name="stubborn")
        deaf = int(script.stdout.readline())
        # Not one of this test's own: stopped here should the check fail.
        self.addCleanup(lambda: group_members(deaf) and os.killpg(deaf, signal.SIGKILL))
        self.assertTrue(poll(lambda: len(group_members(deaf)) >= 2, 5), "no stubborn group")
        script.send_signal(signal.SIGTERM)
        # Inside the two seconds the stop gives the group before SIGKILL.
        time.sleep(0.5)
        script.send_signal(signal.SIGTERM)
        try:
            script.wait(20)
        except subprocess.TimeoutExpired:
            self.fail("the script did not end after SIGTERM")
        self.assertEqual(group_members(deaf), [], "the cleanup left the group running")

    def test_a_compositor_that_crashes_or_sticks_at_start_gets_one_more_start(self):
        from harness import wlsession
        crash = wlsession.CompositorCrashed("weston exited with 139 at start")
        stuck = wlsession.CompositorStuck("weston does not answer clients")
        broken = wlsession.SessionError("weston opened no Wayland socket within 20 s")
        cases = [("crash, then up", [crash, None], 2, None),
                 ("stuck, then up", [stuck, None], 2, None),
                 ("crash twice", [crash, crash], 2, wlsession.CompositorCrashed),
                 ("crash, then stuck", [crash, stuck], 2, wlsession.CompositorStuck),
                 ("no socket", [broken, None], 1, wlsession.SessionError)]
        for name, outcomes, starts, raised in cases:
            with self.subTest(name):
                session = wlsession.Session("weston")
                pending = list(outcomes)
                started = []

                def start(session=session, pending=pending, started=started):
                    started.append(session.processes)
                    outcome = pending.pop(0)
                    if outcome is not None:
                        raise outcome
                session.start = start
                shown = io.StringIO()
                with redirect_stdout(shown):
                    if raised is None:
                        with session:
                            pass
                    else:
                        with self.assertRaises(raised), session:
                            pass
                self.assertEqual(len(started), starts)
                # Every start on a state of its own.
                self.assertEqual(len(set(map(id, started))), starts)
                for processes in started:
                    shutil.rmtree(processes.log_dir, ignore_errors=True)


if __name__ == "__main__":
    harness.main()
