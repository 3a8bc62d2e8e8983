#!/usr/bin/env python3
"""The program's Wayland app id is its desktop entry's name.

Desktops find the launcher, icon and name of a Wayland window by its app id,
which must be the desktop file's name without ".desktop". Runs the program
under sway and reads the id that sway reports for its window.

    wayland_app_id_test.py --app PROGRAM --desktop-dir FOLDER

A failure shows what sway and the program wrote to stderr.
"""

import argparse
import glob
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import wlsession  # noqa: E402


def window_app_ids(tree, pid):
    """The app ids of every window in sway's tree that belongs to pid."""
    found = set()
    nodes = [tree]
    while nodes:
        node = nodes.pop()
        if node.get("pid") == pid and node.get("app_id") is not None:
            found.add(node["app_id"])
        nodes.extend(node.get("nodes", []))
        nodes.extend(node.get("floating_nodes", []))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--desktop-dir", required=True)
    args = parser.parse_args()

    desktops = glob.glob(os.path.join(args.desktop_dir, "*.desktop"))
    if len(desktops) != 1:
        print(f"FAIL: expected one desktop entry in {args.desktop_dir}, found {desktops}")
        return 1
    expected = os.path.basename(desktops[0])[: -len(".desktop")]

    with wlsession.Session("sway") as session:
        app = session.spawn([args.app], env=session.client_env())
        sockets = glob.glob(os.path.join(session.sway_runtime, "sway-ipc.*.sock"))
        if len(sockets) != 1:
            print(f"FAIL: no single sway IPC socket: {sockets}")
            session.processes.report(file=sys.stdout)
            return 1

        def ids():
            if app.poll() is not None:
                return {"<exited>"}
            result = subprocess.run(["swaymsg", "-s", sockets[0], "-r", "-t", "get_tree"],
                                    capture_output=True, text=True, check=False)
            return window_app_ids(json.loads(result.stdout), app.pid) if result.returncode == 0 else set()

        found = wlsession.poll(ids, 20)
        if found != {expected}:
            print(f"FAIL: the program's windows have the app ids {found or 'none'}, expected {expected!r}")
            session.processes.report(file=sys.stdout)
            return 1
    print(f"Wayland app id {expected}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
