#!/usr/bin/env bash
# The real program when the kernel's random source fails, faults injected
# into getrandom(2) with strace, under both scene graphs:
# - failing from the first draw after start-up (EIO, ENOSYS): the alert
#   shows, nothing crashes, the last good result stays (shown and copied);
# - one interrupted draw (EINTR): the draw is repeated, a new result comes;
# - failing from the very start (ENOSYS): the window opens with the alert.
# Usage: random-faults.sh PROGRAM
set -uo pipefail
program="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib/appsession.sh"
work="$(mktemp -d /tmp/lunotar-faults.XXXXXX)"
trap 'session_stop_all; [ -n "${LUNOTAR_KEEP:-}" ] || rm -rf "$work"' EXIT
session_fresh_dirs "$work"
export DBUS_SESSION_BUS_ADDRESS=disabled:
session_start_xvfb || exit 1
failures=0

fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}

# Starts the program under strace with the given injection; sets app_group,
# app_pid and window.
start_traced() {
    session_spawn strace -f -qq -o "$work/trace" -e trace=getrandom "$@" "$program"
    app_group=$session_pid
    app_pid=""
    for i in $(seq 1 600); do
        app_pid=$(pgrep -P "$app_group" | head -n 1)
        [ -n "$app_pid" ] && break
        sleep 0.05
    done
    if ! window=$(session_main_window "$app_pid"); then
        fail "no main window (program ${app_pid:-not found}; $(grep -m 1 -E 'killed by|exited' "$work/trace"))"
        return 1
    fi
    # Let the first frames and any start-up work settle.
    sleep 1.5
}

stop_traced() {
    session_keys "$window" ctrl+q 2>/dev/null
    if ! session_wait_exit "$app_group" 20; then
        fail "did not end after Ctrl+Q"
    elif ! kill -0 "$app_pid" 2>/dev/null && grep -q 'killed by' "$work/trace"; then
        fail "a process was killed: $(grep 'killed by' "$work/trace" | head -n 1)"
    fi
    kill -KILL -- "-$app_group" 2>/dev/null
}

shot() {
    import -window "$window" "$work/${case_name//[^a-zA-Z]/}-$1.png" 2>/dev/null
}

# The OpenGL scene graph on llvmpipe may shade a few pixels a little
# differently from frame to frame; the alert's dimming changes every pixel.
same_picture() {
    local prefix="$work/${case_name//[^a-zA-Z]/}"
    [ "$(compare -metric AE -fuzz 5% "$prefix-$1.png" "$prefix-$2.png" null: 2>&1)" = 0 ]
}

alive() {
    kill -0 "$app_pid" 2>/dev/null && [ "$(ps -o stat= -p "$app_pid" | cut -c1)" != Z ]
}

# Draws made up to the settled main window, with nothing injected.
# Runs in a subshell: it stops what it started itself.
startup_draws() {
    if start_traced; then
        grep -c 'getrandom(' "$work/trace"
        session_keys "$window" ctrl+q 2>/dev/null
        session_wait_exit "$app_group" 20
    fi
    kill -KILL -- "-$app_group" 2>/dev/null
}

# Copies the shown result and prints it; the copy feedback is over on return.
copy_shown() {
    session_keys "$window" ctrl+shift+c || return 1
    session_wait_for_copy || return 1
    sleep 2
}

fails_after_start() {
    local error="$1" n first again
    n=$(startup_draws | tail -n 1)
    [[ "$n" =~ ^[0-9]+$ ]] || { fail "could not count the start-up draws"; return; }
    start_traced -e inject=getrandom:error="$error":when=$((n + 1))+ || return
    first=$(copy_shown) || { fail "no copy before the fault"; stop_traced; return; }
    [ -n "$first" ] || fail "the first result is empty"
    printf 'fremd' | timeout 10 xclip -selection clipboard -i
    shot before
    session_keys "$window" ctrl+r
    sleep 1
    alive || { fail "the program ended when the random source failed"; return; }
    shot alert
    same_picture before alert && fail "no alert appeared"
    session_keys "$window" Escape
    sleep 1
    shot dismissed
    same_picture before dismissed || fail "after the alert the window differs from before"
    again=$(copy_shown) || { fail "no copy after the fault"; stop_traced; return; }
    [ "$again" = "$first" ] || fail "the result changed: '$first' became '$again'"
    grep -Eq "= -1 $error .*INJECTED" "$work/trace" || fail "no fault was injected"
    stop_traced
}

interrupted_once() {
    local n first again
    n=$(startup_draws | tail -n 1)
    [[ "$n" =~ ^[0-9]+$ ]] || { fail "could not count the start-up draws"; return; }
    start_traced -e inject=getrandom:error=EINTR:when=$((n + 1)) || return
    first=$(copy_shown) || { fail "no copy before the fault"; stop_traced; return; }
    shot before
    session_keys "$window" ctrl+r
    sleep 1
    alive || { fail "the program ended on an interrupted draw"; return; }
    again=$(copy_shown) || { fail "no copy after the interrupted draw (an alert?)"; stop_traced; return; }
    [ "$again" != "$first" ] || fail "no new result after the interrupted draw"
    grep -Eq "= -1 EINTR .*INJECTED" "$work/trace" || fail "no fault was injected"
    stop_traced
}

fails_from_start() {
    start_traced -e inject=getrandom:error=ENOSYS:when=1+ || return
    alive || { fail "the program ended"; return; }
    shot alert
    session_keys "$window" Escape
    sleep 1
    shot dismissed
    same_picture alert dismissed && fail "no alert was shown at start"
    session_keys "$window" ctrl+r
    sleep 1
    alive || { fail "the program ended on a second failure"; return; }
    shot again
    same_picture alert again || fail "a second failure shows something else than the first"
    stop_traced
}

for backend in ${LUNOTAR_BACKENDS:-software default}; do
    if [ "$backend" = software ]; then
        export QT_QUICK_BACKEND=software
    else
        unset QT_QUICK_BACKEND
    fi
    for error in EIO ENOSYS; do
        case_name="$backend, $error after start"
        fails_after_start "$error"
    done
    case_name="$backend, EINTR once"
    interrupted_once
    case_name="$backend, ENOSYS from the start"
    fails_from_start
    echo "done: $backend scene graph"
done
[ "$failures" = 0 ] && echo "all fault cases passed"
exit $((failures > 0))
