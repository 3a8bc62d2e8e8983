"""unittest glue: every test gets a Processes of its own; when the test
fails, the last lines of the stderr log of each process it started are
printed with the failure."""

import argparse
import sys
import unittest

from .desktop import Desktop
from .display import terminate_on_signal
from .processes import Processes

# Filled by main() from the command line: paths of the programs under test.
options = argparse.Namespace()


class TestCase(unittest.TestCase):
    """self.processes: the test's processes, all stopped after it (also when
    it fails half-way), their logs shown when it fails."""

    def run(self, result=None):
        result = result if result is not None else self.defaultTestResult()
        self.processes = Processes(self.id().rsplit(".", 1)[-1])
        before = len(result.failures) + len(result.errors)
        try:
            return super().run(result)
        finally:
            failed = len(result.failures) + len(result.errors) > before
            self.processes.close(keep_logs=failed)
            if failed:
                print(f"\n== {self.id()}: what its processes said", file=sys.stderr)
                self.processes.report()

    def start_desktop(self, **kwargs):
        """A Desktop for this test (see desktop.Desktop), stopped with it."""
        return Desktop(self.processes, **kwargs).start()


def main(parser=None, select=None, skip_status=None):
    """Runs the unittest module that calls it. parser: an ArgumentParser for
    the module's own options (program paths); what it does not know goes to
    unittest (test names, -v, -k). select: a function of the options that
    returns the TestCase classes to run (default: all of the module).
    skip_status: the exit status when every test that ran was skipped (77
    for ctest's SKIP_RETURN_CODE); unittest's own 0 otherwise."""
    terminate_on_signal()
    parser = parser or argparse.ArgumentParser()
    known, rest = parser.parse_known_args()
    options.__dict__.update(vars(known))
    arguments = {"module": "__main__", "argv": [sys.argv[0]] + rest, "verbosity": 2}
    if select is not None:
        class Selected(unittest.TestLoader):
            def loadTestsFromModule(self, module, *args, **kwargs):
                return self.suiteClass(self.loadTestsFromTestCase(case) for case in select(options))
        arguments["testLoader"] = Selected()
    if skip_status is None:
        unittest.main(**arguments)
        return
    result = unittest.main(exit=False, **arguments).result
    if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(skip_status)
    sys.exit(0 if result.wasSuccessful() and result.testsRun else 1)
