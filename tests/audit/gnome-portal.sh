#!/usr/bin/env bash
# The window in GNOME Shell (nested, Wayland) with xdg-desktop-portal and its
# GNOME backend, the dark scheme chosen: the window turns non-dumpable after
# start-up, yet the portal answers every Settings read of it (Qt 6.8's theme
# and its Adwaita title bars read the colour scheme and button layout there),
# so the title bar keeps its close button and follows the dark scheme.
#
# The portal refuses a non-dumpable caller because it cannot open
# /proc/PID/root. Here all runs as root; the session bus, and so the portal
# it starts, and the program run without CAP_SYS_PTRACE, which makes that
# check what it is between two processes of one ordinary user.
# Qt 6.4 asks no portal at all: there the case is skipped.
# Usage: gnome-portal.sh PROGRAM
set -uo pipefail
program="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib/appsession.sh"
for tool in gnome-shell /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome \
    dbus-monitor gsettings unshare setpriv; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/wayland-decoration-client/libadwaita.so ] ||
    { echo "no Adwaita title bars in this Qt (6.4 asks no portal): skipped"; exit 77; }
work="$(mktemp -d /tmp/lunotar-portal.XXXXXX)"
chmod 700 "$work"
trap 'session_stop_all; rm -rf "$work"' EXIT
failures=0
case_name="GNOME Shell with the Settings portal"
fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}
without_ptrace=(setpriv --bounding-set=-sys_ptrace --inh-caps=-sys_ptrace)

session_start_xvfb || exit 1
export XDG_RUNTIME_DIR="$work" HOME="$work" XDG_CONFIG_HOME="$work/config"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wl-lunotar
unset QT_QPA_PLATFORM
mkdir -p "$work/config/xdg-desktop-portal"
printf '[preferred]\ndefault=gnome;gtk\n' >"$work/config/xdg-desktop-portal/portals.conf"
# GNOME Shell wants a system bus; one of its own, open to all.
sed "s|@SOCKET@|$work/system_bus_socket|" >"$work/system.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=@SOCKET@</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/>
<allow send_type="method_call"/><allow send_type="signal"/><allow send_type="method_return"/>
<allow send_type="error"/><allow receive_type="method_call"/><allow receive_type="signal"/>
<allow receive_type="method_return"/><allow receive_type="error"/></policy></busconfig>
CONF
session_spawn dbus-daemon --config-file="$work/system.conf" --nofork --nopidfile
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
session_spawn "${without_ptrace[@]}" dbus-daemon --session --address="unix:path=$work/bus" \
    --nofork --nopidfile
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
for i in $(seq 1 100); do [ -S "$work/bus" ] && break; sleep 0.05; done
gsettings set org.gnome.desktop.interface color-scheme prefer-dark
gsettings set org.gnome.desktop.wm.preferences button-layout 'appmenu:minimize,maximize,close'
# An empty /run/systemd in a mount namespace of its own makes GNOME Shell
# take the session as given (see tests/wayland/wlsession.py).
session_spawn unshare --mount --propagation private sh -c \
    'if [ -d /run/systemd ]; then mount -t tmpfs lunotar /run/systemd || exit 90; fi; exec "$@"' sh \
    gnome-shell --nested --wayland --wayland-display=wl-lunotar 2>"$work/shell.log"
for i in $(seq 1 200); do [ -S "$work/wl-lunotar" ] && break; sleep 0.1; done
[ -S "$work/wl-lunotar" ] || { fail "GNOME Shell did not start: $(tail -c 400 "$work/shell.log")"; exit 1; }
sleep 3
session_spawn dbus-monitor "interface='org.freedesktop.portal.Settings'" "type='error'" \
    >"$work/monitor.log" 2>&1
sleep 0.5

QT_QPA_PLATFORM=wayland QT_LOGGING_RULES="qt.qpa.qwaylandadwaitadecoration.debug=true" \
    session_spawn "${without_ptrace[@]}" "$program" 2>"$work/err"
group=$session_pid
for i in $(seq 1 200); do
    pid=$(pgrep -g "$group" -x lunotar | head -n 1)
    [ -n "$pid" ] && break
    sleep 0.05
done
[ -n "${pid:-}" ] || { fail "the program did not start"; exit 1; }
# Start-up, the first frame and the lock-down after it.
for i in $(seq 1 100); do grep -q 'Button layout changed' "$work/err" && break; sleep 0.1; done
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended: $(tail -c 400 "$work/err")"

# Non-dumpable, as the portal meets it.
if "${without_ptrace[@]}" ls "/proc/$pid/root/" >/dev/null 2>&1; then
    fail "/proc/$pid/root is open to the portal's rights: the window is still dumpable"
fi
grep -B1 -A1 'AccessDenied' "$work/monitor.log" && fail "the portal refused a request"
grep -q 'member=ReadAll' "$work/monitor.log" || fail "no Settings read reached the portal"
grep -q 'Color scheme changed to:  dark' "$work/err" || fail "the title bar did not turn dark"
grep -q 'Button layout changed to:  "appmenu:minimize,maximize,close"' "$work/err" ||
    fail "the title bar did not get the button layout (no close button)"
kill -TERM "$pid"
session_wait_exit "$group" 10 || fail "did not end on SIGTERM"
[ "$failures" = 0 ] && echo "passed: dark title bar with its buttons, portal answered, not dumpable"
exit $((failures > 0))
