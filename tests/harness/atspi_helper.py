"""Answers questions about the accessibility tree over stdin and stdout, one
JSON object a line. Runs as a process of its own, under a Python that has
the GObject bindings (python3-gi, gir1.2-atspi-2.0), on the session bus its
environment names: libatspi connects to one bus for the life of a process,
and every test has a bus of its own.

Requests: {"op": "find", "name": ..., "role": ..., "pid": ..., "showing": bool,
           "depth": n (optional: no deeper than n below the application)}
          {"op": "tree", "pid": ...}
          {"op": "action", "path": [...], "action": "Press"}
          {"op": "focus", "path": [...]}
Replies:  {"ok": true, "controls": [...]} or {"ok": false, "error": "..."}
"""

import faulthandler
import json
import signal
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Deeper than any window of ours; a guard against cycles in a broken tree.
MAX_DEPTH = 40
# Role names that changed between the releases (at-spi2-core 2.46 of Debian
# 12, 2.56 of Debian 13): tests use the older name on both.
ROLE_ALIASES = {"button": "push button"}


def describe(accessible, path):
    try:
        role = accessible.get_role_name()
        role = ROLE_ALIASES.get(role, role)
        name = accessible.get_name() or ""
    except GLib.Error:
        return None
    states = []
    try:
        state_set = accessible.get_state_set()
        states = [state.value_nick for state in state_set.get_states()]
    except (GLib.Error, AttributeError):
        pass
    # The interfaces' functions called through their classes: the bindings
    # of 2.46 hand out interface objects, those of 2.56 the accessible
    # itself, where names like get_text mean something else.
    try:
        interfaces = set(accessible.get_interfaces())
    except GLib.Error:
        interfaces = set()
    extents = None
    if "Component" in interfaces:
        try:
            box = Atspi.Component.get_extents(accessible, Atspi.CoordType.SCREEN)
            extents = [box.x, box.y, box.width, box.height]
        except GLib.Error as error:
            print(f"extents of {role} {name!r}: {error}", file=sys.stderr)
    actions = []
    if "Action" in interfaces:
        try:
            actions = [Atspi.Action.get_action_name(accessible, i)
                       for i in range(Atspi.Action.get_n_actions(accessible))]
        except GLib.Error:
            pass
    text = None
    if "Text" in interfaces:
        try:
            text = Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))
        except GLib.Error:
            pass
    return {"role": role, "name": name, "states": states, "extents": extents,
            "actions": actions, "text": text, "path": path}


def applications(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is None:
            continue
        try:
            if pid is not None and app.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        app.clear_cache()
        yield index, app


def walk(accessible, path, depth=0, max_depth=MAX_DEPTH):
    yield accessible, path
    if depth >= max_depth:
        return
    try:
        count = accessible.get_child_count()
    except GLib.Error:
        return
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            yield from walk(child, path + [index], depth + 1, max_depth)


def resolve(path):
    accessible = Atspi.get_desktop(0)
    for index in path:
        accessible = accessible.get_child_at_index(index)
        if accessible is None:
            raise LookupError("the control is gone")
    return accessible


def find(request):
    found = []
    max_depth = request.get("depth")
    max_depth = MAX_DEPTH if max_depth is None else min(max_depth, MAX_DEPTH)
    for index, app in applications(request.get("pid")):
        for accessible, path in walk(app, [index], max_depth=max_depth):
            control = describe(accessible, path)
            if control is None:
                continue
            if request.get("name") is not None and control["name"] != request["name"]:
                continue
            if request.get("role") is not None and control["role"] != request["role"]:
                continue
            if request.get("showing") and "showing" not in control["states"]:
                continue
            found.append(control)
    return found


def answer(request):
    op = request.get("op")
    if op == "find":
        return {"ok": True, "controls": find(request)}
    if op == "tree":
        return {"ok": True, "controls": find({"pid": request.get("pid")})}
    if op == "action":
        accessible = resolve(request["path"])
        if "Action" not in accessible.get_interfaces():
            return {"ok": False, "error": "the control has no actions"}
        names = [Atspi.Action.get_action_name(accessible, i)
                 for i in range(Atspi.Action.get_n_actions(accessible))]
        wanted = request.get("action") or (names[0] if names else None)
        if wanted not in names:
            return {"ok": False, "error": f"no action {wanted!r}; there are {names}"}
        return {"ok": bool(Atspi.Action.do_action(accessible, names.index(wanted)))}
    if op == "focus":
        accessible = resolve(request["path"])
        return {"ok": "Component" in accessible.get_interfaces()
                and bool(Atspi.Component.grab_focus(accessible))}
    return {"ok": False, "error": f"unknown request {op!r}"}


def main():
    # The harness asks for the stack before it gives up on an answer.
    faulthandler.register(signal.SIGUSR1)
    warnings.simplefilter("ignore", DeprecationWarning)
    Atspi.init()
    # Calls to a program that has stopped answering fail after 5 s instead
    # of waiting for good (libatspi's default is far longer).
    Atspi.set_timeout(5000, 15000)
    # Nothing cached: a control that was hidden when first seen (the
    # passphrase settings in password mode) would keep the interfaces and
    # states it had then. (So no main loop either: the events it would
    # handle only keep a cache; and running it from here can wait for good
    # on the context that libatspi's own thread holds.)
    Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
    print(json.dumps({"ok": True, "ready": True}), flush=True)
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            reply = answer(json.loads(line))
        except Exception as error:  # noqa: BLE001 - the asking test reports it
            reply = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
