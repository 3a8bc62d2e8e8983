#!/usr/bin/env bash
# What the real programs keep from their surroundings, one case per run:
#   runtime-dir  XDG_RUNTIME_DIR unset or someone else's: no directory made
#   proc-mem     a process of the same (non-root) user cannot open
#                /proc/PID/mem of the window or of lunotar-cli
#   core-file    kill -SEGV leaves no core file where the core pattern is a
#                plain file (the host's pattern is put back afterwards)
#   sigterm-hang under `ulimit -v 400000` the window's main thread hangs;
#                SIGTERM still ends it, within a generous wait that only
#                tells "ends" from "hangs"
#   landlock     after start-up a write attempt from inside fails, also from a
#                thread that ran before (the test build's probe)
# Usage: process-hardening.sh CASE PROGRAM TESTAPP CLI
set -uo pipefail
case_name="$1"
program="$(realpath "$2")"
testapp="$(realpath "$3")"
cli="$(realpath "$4")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib/appsession.sh"
work="$(mktemp -d /tmp/lunotar-hardening.XXXXXX)"
chmod 755 "$work"
restore_pattern=""
cleanup() {
    session_stop_all
    [ -n "$restore_pattern" ] && printf '%s\n' "$restore_pattern" >/proc/sys/kernel/core_pattern
    rm -rf "$work"
}
trap cleanup EXIT
session_fresh_dirs "$work"
export DBUS_SESSION_BUS_ADDRESS=disabled:
failures=0

fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}

# The program's own pid when $1 leads a group that starts it through a
# wrapper (setpriv, sh); $1 itself otherwise.
program_pid() {
    local group="$1" name="$2" pid i
    for i in $(seq 1 200); do
        pid=$(pgrep -g "$group" -x "$name" | head -n 1)
        [ -n "$pid" ] && { echo "$pid"; return 0; }
        sleep 0.05
    done
    return 1
}

# Start-up is over (dumpability off, Landlock on) once the first frame is
# out; the window being mapped and a moment more is that.
settle() { sleep 2; }

runtime_dir() {
    session_start_xvfb || exit 1
    mkdir -p "$work/tmp" "$work/other-run"
    chown 65534:65534 "$work/other-run"
    chmod 700 "$work/other-run"
    local variant
    for variant in unset empty foreign; do
        case $variant in
        unset) set -- env -u XDG_RUNTIME_DIR ;;
        empty) set -- env XDG_RUNTIME_DIR= ;;
        foreign) set -- env XDG_RUNTIME_DIR="$work/other-run" ;;
        esac
        session_spawn "$@" TMPDIR="$work/tmp" strace -f -qq -o "$work/trace.$variant" \
            -e trace=mkdir,mkdirat "$program" 2>"$work/err.$variant"
        local group=$session_pid pid window
        pid=$(program_pid "$group" lunotar) || { fail "$variant: no program"; continue; }
        window=$(session_main_window "$pid") || { fail "$variant: no window"; continue; }
        session_keys "$window" ctrl+r
        settle
        kill -TERM "$pid"
        session_wait_exit "$group" 10 || fail "$variant: did not end on SIGTERM"
        grep -E '= 0$' "$work/trace.$variant" && fail "$variant: a directory was made"
        [ -z "$(ls -A "$work/tmp")" ] || fail "$variant: written to TMPDIR: $(ls -A "$work/tmp")"
        [ -z "$(ls -A "$work/other-run")" ] || fail "$variant: written to the runtime dir"
    done
}

# Whether a process of uid 65534 can open /proc/$1/mem for reading; prints
# the errno name or "opened".
open_mem_as_nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '
import os, sys
try:
    os.close(os.open("/proc/%s/mem" % sys.argv[1], os.O_RDONLY))
    print("opened")
except OSError as e:
    import errno
    print(errno.errorcode[e.errno])' "$1"
}

proc_mem() {
    session_start_xvfb || exit 1
    local home="$work/nobody"
    mkdir -p "$home/run"
    chown -R 65534:65534 "$home"
    chmod 700 "$home/run"
    # The check itself: an ordinary process of the same user is readable.
    session_spawn setpriv --reuid=65534 --regid=65534 --clear-groups sleep 30
    local control
    control=$(program_pid "$session_pid" sleep)
    [ "$(open_mem_as_nobody "$control")" = opened ] ||
        fail "the check cannot open even an ordinary process's memory"

    session_spawn env HOME="$home" XDG_RUNTIME_DIR="$home/run" \
        setpriv --reuid=65534 --regid=65534 --clear-groups "$program"
    local group=$session_pid pid
    if pid=$(program_pid "$group" lunotar) && session_main_window "$pid" >/dev/null; then
        settle
        local answer
        answer=$(open_mem_as_nobody "$pid")
        echo "window: /proc/$pid/mem -> $answer"
        [ "$answer" = EACCES ] || [ "$answer" = EPERM ] || fail "window: $answer"
    else
        fail "the window did not start as uid 65534"
    fi

    # lunotar-cli blocks on a full pipe that nobody reads.
    session_spawn setpriv --reuid=65534 --regid=65534 --clear-groups \
        sh -c 'exec "$1" -n 10000000 | sleep 30' sh "$cli"
    local cli_pid answer
    cli_pid=$(program_pid "$session_pid" lunotar-cli) || { fail "no lunotar-cli"; return; }
    sleep 0.5
    answer=$(open_mem_as_nobody "$cli_pid")
    echo "lunotar-cli: /proc/$cli_pid/mem -> $answer"
    [ "$answer" = EACCES ] || [ "$answer" = EPERM ] || fail "lunotar-cli: $answer"
}

core_file() {
    [ -w /proc/sys/kernel/core_pattern ] || { echo "core_pattern is not writable here: skipped"; exit 77; }
    session_start_xvfb || exit 1
    mkdir -p "$work/cores"
    chmod 1777 "$work/cores"
    # A pattern without a path writes into the working directory: here,
    # should the host's pattern come back meanwhile, a stray core goes with
    # the rest of $work.
    cd "$work/cwd" || exit 1
    restore_pattern="$(cat /proc/sys/kernel/core_pattern)"
    printf '%s\n' "$work/cores/core.%e.%p" >/proc/sys/kernel/core_pattern
    ulimit -c unlimited

    # The check itself: an ordinary process leaves its core there.
    sleep 30 &
    local control=$!
    sleep 0.5
    kill -SEGV "$control"
    wait "$control" 2>/dev/null
    ls "$work/cores"/core.sleep.* >/dev/null 2>&1 ||
        fail "the check leaves no core file even for an ordinary process"

    session_spawn "$program"
    local pid=$session_pid
    if session_main_window "$pid" >/dev/null; then
        # Both before the lock-down and after it.
        settle
        kill -SEGV "$pid"
        session_wait_exit "$pid" 10 || fail "window: did not end on SIGSEGV"
    else
        fail "no window"
    fi
    session_spawn sh -c 'exec "$1" -n 10000000 | sleep 30' sh "$cli"
    local cli_pid
    cli_pid=$(program_pid "$session_pid" lunotar-cli) || { fail "no lunotar-cli"; return; }
    sleep 0.5
    kill -SEGV "$cli_pid"
    sleep 1
    printf '%s\n' "$restore_pattern" >/proc/sys/kernel/core_pattern
    restore_pattern=""
    local cores
    cores=$(ls "$work/cores" | grep -v '^core\.sleep\.' || true)
    echo "core files of ours: ${cores:-none}"
    [ -z "$cores" ] || fail "core files left: $cores"
}

sigterm_hang() {
    session_start_xvfb || exit 1
    session_spawn bash -c 'ulimit -v 400000; exec "$1"' bash "$program" 2>"$work/err"
    local pid=$session_pid
    # The window may never draw: wait for it to be mapped, or for a while.
    session_main_window "$pid" >/dev/null || true
    sleep 3
    kill -0 "$pid" 2>/dev/null || { fail "it ended by itself: $(head -c 400 "$work/err")"; return; }
    local start end
    start=$(date +%s%N)
    kill -TERM "$pid"
    # 15 s: three for the fallback and twelve to spare on a busy machine; a
    # hung process never ends.
    if session_wait_exit "$pid" 15; then
        end=$(date +%s%N)
        echo "ended $(((end - start) / 1000000)) ms after SIGTERM, status $session_status"
        [ "$session_status" = 0 ] || [ "$session_status" = 143 ] ||
            fail "exit status $session_status"
    else
        fail "still running 15 s after SIGTERM"
    fi
}

landlock() {
    session_start_xvfb || exit 1
    session_spawn "$testapp" 2>"$work/err"
    local pid=$session_pid
    session_main_window "$pid" >/dev/null || { fail "no window"; return; }
    settle
    local abi probe
    abi=$(/usr/bin/python3 -c 'import ctypes; print(ctypes.CDLL(None).syscall(444, None, 0, 1))')
    probe=$(grep -m 1 '^lockdown probe:' "$work/err")
    echo "Landlock ABI $abi; $probe"
    # The older thread ran from before main(), as Qt's own threads do.
    if [ "$abi" -le 0 ]; then
        [ "$probe" = "lockdown probe: write-open allowed, tcp connect ECONNREFUSED, older thread allowed" ] ||
            fail "without Landlock the program should run as before: $probe"
    elif [ "$abi" -lt 4 ]; then
        [ "$probe" = "lockdown probe: write-open EACCES, tcp connect ECONNREFUSED, older thread EACCES" ] ||
            fail "$probe"
    else
        [ "$probe" = "lockdown probe: write-open EACCES, tcp connect EACCES, older thread EACCES" ] ||
            fail "$probe"
    fi
    # Still answers after the lock-down: a new result, a copy.
    local window
    window=$(session_main_window "$pid")
    session_keys "$window" ctrl+r
    session_keys "$window" ctrl+shift+c
    session_wait_for_copy >/dev/null || fail "no copy after the lock-down"
    kill -0 "$pid" || fail "the program ended"
}

case "$case_name" in
runtime-dir) runtime_dir ;;
proc-mem) proc_mem ;;
core-file) core_file ;;
sigterm-hang) sigterm_hang ;;
landlock) landlock ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac
[ "$failures" = 0 ] && echo "passed: $case_name"
exit $((failures > 0))
