"""Answers questions about the accessibility tree over stdin and stdout, one
JSON object a line. Runs as a process of its own, under a Python that has
the GObject bindings (python3-gi, gir1.2-atspi-2.0), on the session bus its
environment names: libatspi connects to one bus for the life of a process,
and every test has a bus of its own.

Requests: {"op": "find", "name": ..., "role": ..., "pid": ..., "showing": bool}
          {"op": "tree", "pid": ...}
          {"op": "action", "path": [...], "action": "Press"}
          {"op": "focus", "path": [...]}
Replies:  {"ok": true, "controls": [...]} or {"ok": false, "error": "..."}
"""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Deeper than any window of ours; a guard against cycles in a broken tree.
MAX_DEPTH = 40


def pump():
    """Lets libatspi handle the events that came in (children added and
    removed), so that its cache follows the tree."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def describe(accessible, path):
    try:
        role = accessible.get_role_name()
        name = accessible.get_name() or ""
    except GLib.Error:
        return None
    states = []
    try:
        state_set = accessible.get_state_set()
        states = [state.value_nick for state in state_set.get_states()]
    except (GLib.Error, AttributeError):
        pass
    extents = None
    try:
        component = accessible.get_component_iface()
        if component is not None:
            box = component.get_extents(Atspi.CoordType.SCREEN)
            extents = [box.x, box.y, box.width, box.height]
    except GLib.Error as error:
        print(f"extents of {role} {name!r}: {error}", file=sys.stderr)
    actions = []
    try:
        action = accessible.get_action_iface()
        if action is not None:
            actions = [action.get_action_name(i) for i in range(action.get_n_actions())]
    except GLib.Error:
        pass
    text = None
    try:
        text_iface = accessible.get_text_iface()
        if text_iface is not None:
            # Called through the interface: in Debian 13's libatspi the
            # object's own get_text() is another method.
            text = Atspi.Text.get_text(text_iface, 0, Atspi.Text.get_character_count(text_iface))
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


def walk(accessible, path, depth=0):
    yield accessible, path
    if depth >= MAX_DEPTH:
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
            yield from walk(child, path + [index], depth + 1)


def resolve(path):
    accessible = Atspi.get_desktop(0)
    for index in path:
        accessible = accessible.get_child_at_index(index)
        if accessible is None:
            raise LookupError("the control is gone")
    return accessible


def find(request):
    pump()
    found = []
    for index, app in applications(request.get("pid")):
        for accessible, path in walk(app, [index]):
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
        action = accessible.get_action_iface()
        if action is None:
            return {"ok": False, "error": "the control has no actions"}
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        wanted = request.get("action") or (names[0] if names else None)
        if wanted not in names:
            return {"ok": False, "error": f"no action {wanted!r}; there are {names}"}
        return {"ok": bool(action.do_action(names.index(wanted)))}
    if op == "focus":
        component = resolve(request["path"]).get_component_iface()
        return {"ok": bool(component and component.grab_focus())}
    return {"ok": False, "error": f"unknown request {op!r}"}


def main():
    # The bindings call the interface getters deprecated, for the
    # interfaces that Accessible now implements itself; 2.46 and 2.56 both
    # have the getters.
    warnings.simplefilter("ignore", DeprecationWarning)
    Atspi.init()
    # Nothing cached: a control that was hidden when first seen (the
    # passphrase settings in password mode) would keep the interfaces and
    # states it had then.
    Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
    print(json.dumps({"ok": True, "ready": True}), flush=True)
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            reply = answer(json.loads(line))
        except (GLib.Error, LookupError, KeyError, ValueError) as error:
            reply = {"ok": False, "error": str(error)}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
