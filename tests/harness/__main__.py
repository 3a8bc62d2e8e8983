"""A private Xvfb for shell scripts, started in the one place that starts it:

  python3 tests/harness display [--size WxH] -- COMMAND...
      runs COMMAND with DISPLAY set (and no Wayland socket), then stops the
      server; the exit status is COMMAND's (scripts/test, scripts/screenshot)
  python3 tests/harness display [--size WxH]
      prints the display (":N") once it accepts connections and keeps it
      until its standard input ends or it gets SIGTERM (for a coprocess, as
      in scripts/package-check)"""

import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import HarnessError, Processes, start_xvfb  # noqa: E402


def main():
    parser = argparse.ArgumentParser(prog="tests/harness", description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="what", required=True)
    display = sub.add_parser("display", help="run a command on a private Xvfb")
    display.add_argument("--size", default="1600x1000")
    display.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    width, height = (int(v) for v in args.size.split("x"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    with Processes("display") as processes:
        try:
            _, name = start_xvfb(processes, (width, height))
        except HarnessError as error:
            print(f"error: {error}", file=sys.stderr)
            return 1
        if not command:
            print(name, flush=True)
            try:
                sys.stdin.read()
            except KeyboardInterrupt:
                pass
            return 0
        env = {key: value for key, value in os.environ.items()
               if key not in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        env["DISPLAY"] = name
        # In the foreground, in our process group: Ctrl+C reaches it as it
        # would without us.
        try:
            return subprocess.run(command, env=env, check=False).returncode
        except KeyboardInterrupt:
            return 130


if __name__ == "__main__":
    sys.exit(main())
