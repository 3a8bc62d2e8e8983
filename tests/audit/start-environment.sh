#!/usr/bin/env bash
# How the real program starts where parts of a desktop session are missing:
# - no display: a German message and exit status 1, no abort;
# - no session bus: it starts no program (libdbus would autolaunch a bus
#   daemon that outlives it), and it runs and quits normally;
# - SIGTERM at 40 moments of start-up and use: it ends, by its handler
#   (status 0) or, before that is installed, by the signal itself, never
#   by a crash; within a generous wait that measures nothing.
# Usage: start-environment.sh PROGRAM
set -uo pipefail
program="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib/appsession.sh"
work="$(mktemp -d /tmp/lunotar-start.XXXXXX)"
trap 'session_stop_all; rm -rf "$work"' EXIT
session_fresh_dirs "$work"
failures=0

fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}

# --- no display -------------------------------------------------------------
expected="Lunotar braucht eine grafische Sitzung (X11 oder Wayland), aber es wurde keine gefunden."
while IFS='|' read -r case_name settings; do
    # shellcheck disable=SC2086
    timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $settings "$program" \
        >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 1 ] || fail "exit status $status, not 1"
    grep -qxF "$expected" "$work/err" || fail "message missing: $(head -c 400 "$work/err")"
    grep -q 'Reinstalling' "$work/err" && fail "Qt's English hint is still shown"
done <<'CASES'
DISPLAY unset|
DISPLAY=:999|DISPLAY=:999
Wayland without compositor|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-nothing
CASES

# The check changes nothing where a platform does connect.
case_name="offscreen platform"
session_spawn env -u DISPLAY QT_QPA_PLATFORM=offscreen "$program"
offscreen=$session_pid
sleep 2
kill -TERM "$offscreen"
session_wait_exit "$offscreen" 10 || fail "did not end on SIGTERM"
[ "${session_status:-}" = 0 ] || fail "exit status ${session_status:-none}, not 0"

session_start_xvfb || exit 1

# --- no session bus -----------------------------------------------------------
case_name="no session bus"
session_spawn env -u DBUS_SESSION_BUS_ADDRESS strace -f -qq -o "$work/trace" -e trace=execve \
    "$program"
traced=$session_pid
if window=$(session_main_window any); then
    # The first accessibility query, which asks for the bus, comes with the
    # menus; a key press makes sure the window has been used.
    session_keys "$window" ctrl+r
    sleep 1
    session_keys "$window" ctrl+q 2>/dev/null
else
    fail "no main window"
fi
session_wait_exit "$traced" 20 || fail "did not end on Ctrl+Q"
[ "${session_status:-}" = 0 ] || fail "exit status ${session_status:-none}"
started=$(grep -c 'execve(' "$work/trace")
[ "$started" = 1 ] || fail "programs started: $(grep 'execve(' "$work/trace" | cut -c1-120 | tail -n +2 | head -n 3)"
[ -e "$HOME/.dbus" ] && fail "$HOME/.dbus was written"
kill -KILL -- "-$traced" 2>/dev/null

# --- SIGTERM at 40 moments ----------------------------------------------------
export DBUS_SESSION_BUS_ADDRESS=disabled:
by_handler=0
by_signal=0
for i in $(seq 0 39); do
    moment=$(printf '0.%02d' $((i * 5)))
    [ "$i" -ge 20 ] && moment=$(printf '1.%02d' $(((i - 20) * 5)))
    case_name="SIGTERM after ${moment} s"
    session_spawn "$program"
    app=$session_pid
    keys=""
    # From one second on, the program is in use: keys go to it while the
    # signal comes (if its window is there yet).
    if [ "$i" -ge 20 ]; then
        sleep 1
        window=$(xdotool search --onlyvisible --pid "$app" --name '^Lunotar$' 2>/dev/null | head -n 1)
        keys=""
        if [ -n "$window" ]; then
            session_keys "$window" ctrl+r ctrl+shift+c ctrl+r 2>/dev/null &
            keys=$!
        fi
        sleep "0.$(printf '%02d' $(((i - 20) * 5)))"
    else
        sleep "$moment"
    fi
    kill -TERM "$app"
    if ! session_wait_exit "$app" 10; then
        fail "still running 10 s after SIGTERM"
    elif [ "$session_status" = 0 ]; then
        by_handler=$((by_handler + 1))
    elif [ "$session_status" = 143 ]; then
        by_signal=$((by_signal + 1))
    else
        fail "exit status $session_status (0, or 143 for the signal itself, expected)"
    fi
    [ -n "$keys" ] && wait "$keys" 2>/dev/null
    kill -KILL -- "-$app" 2>/dev/null
done

echo "SIGTERM: $by_handler moments quit through the handler, $by_signal came before it was installed"
[ "$failures" = 0 ] && echo "all start-up cases passed"
exit $((failures > 0))
