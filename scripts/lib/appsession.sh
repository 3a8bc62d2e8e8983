# shellcheck shell=bash
# Sourced by the scripts that drive the real program as a user would: a
# private Xvfb, the program in a process group of its own, keys and clicks
# through xdotool, the clipboard through xclip. Everything started here is
# recorded and stopped by process group when the calling script exits.

# lunotar_xvfb_display
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

session_groups=()

session_stop_all() {
    local group
    for group in "${session_groups[@]}"; do
        kill -KILL -- "-$group" 2>/dev/null
    done
    for group in "${session_groups[@]}"; do
        wait "$group" 2>/dev/null
    done
    session_groups=()
}

# Runs "$@" in the background as the leader of a new process group; sets
# session_pid to its process id, which is also the group's id.
session_spawn() {
    setsid "$@" &
    session_pid=$!
    session_groups+=("$session_pid")
}

# A private X server on a free display; exports DISPLAY. Xvfb picks the
# display itself (-displayfd), so scripts that start at the same moment
# never race for one.
session_start_xvfb() {
    local file n
    file="$(mktemp)"
    session_spawn sh -c 'exec Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$1"' \
        sh "$file"
    n="$(lunotar_xvfb_display "$file")" || true
    rm -f "$file"
    [ -n "$n" ] || { echo "error: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$n"
}

# A fresh home, runtime and working directory under $1, so that anything
# written shows there and nothing of the user's own is read.
session_fresh_dirs() {
    local dir="$1"
    mkdir -p "$dir/home" "$dir/run" "$dir/cwd"
    chmod 700 "$dir/run"
    export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
    unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
}

# The visible main window of process $1 (or of any process with "any"),
# waiting up to about a minute for it (a busy machine starts slowly).
session_main_window() {
    local pid="$1" window i
    for i in $(seq 1 600); do
        if [ "$pid" = any ]; then
            window=$(xdotool search --onlyvisible --name '^Lunotar$' 2>/dev/null | head -n 1)
        else
            window=$(xdotool search --onlyvisible --pid "$pid" --name '^Lunotar$' 2>/dev/null |
                head -n 1)
        fi
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.1
    done
    return 1
}

# Without a window manager nothing focuses a window, and Qt's shortcuts only
# answer in the focused one.
session_keys() {
    local window="$1" status=0
    shift
    xdotool windowfocus --sync "$window" && xdotool key --window "$window" "$@" || status=$?
    # A shortcut that closes the window makes xdotool fail on the release, which
    # leaves the keys down in the server; the next press of them would go unseen.
    xdotool keyup "$@" 2>/dev/null || true
    return "$status"
}

session_click() {
    local window="$1" x="$2" y="$3"
    xdotool mousemove --window "$window" "$x" "$y" click 1
}

session_clipboard() {
    timeout 10 xclip -o -selection clipboard 2>/dev/null
}

session_clipboard_targets() {
    timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null
}

# Waits until our copy (it carries the password manager hint) is on the
# clipboard and prints it.
session_wait_for_copy() {
    local i
    for i in $(seq 1 100); do
        if session_clipboard_targets | grep -qx 'x-kde-passwordManagerHint'; then
            session_clipboard
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to $2 seconds for process $1, a child of this shell, to end; sets
# session_status to its exit status (128 + n when signal n ended it).
session_wait_exit() {
    local pid="$1" seconds="$2" i
    for i in $(seq 1 $((seconds * 20))); do
        if ! kill -0 "$pid" 2>/dev/null || [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ]; then
            wait "$pid"
            session_status=$?
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# The processes of group $1 that still run (zombies are only waiting to be
# reaped), one a line.
session_running_in_group() {
    ps -e -o pgid=,pid=,stat=,args= | awk -v g="$1" '$1 == g && $3 !~ /^Z/'
}
