#!/usr/bin/env bash
# package_lock_test.sh SOURCE_DIR
# The package install step waits while another process holds a package
# manager lock, names that process, and goes on once the lock is released;
# a lock that is never released ends the wait with an error.
set -uo pipefail
source "$1/scripts/lib/install.sh"
dir="$(mktemp -d)"
holder_pid=""
waiter_pid=""
cleanup() {
    for pid in $waiter_pid $holder_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Holds a POSIX lock on $1, as apt and dpkg do, until killed; reports when held.
hold_lock() {
    python3 -c '
import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while True:
    time.sleep(60)
' "$1" "$1.held" &
    holder_pid=$!
    while [ ! -e "$1.held" ]; do
        kill -0 "$holder_pid" 2>/dev/null || return 1
        sleep 0.05
    done
}

# A file nobody locks: no waiting at all.
touch "$dir/free"
LUNOTAR_PACKAGE_LOCKS=("$dir/free" "$dir/missing")
[ -z "$(lunotar_lock_holder "$dir/free")" ] || fail "an unlocked file has a holder"
lunotar_wait_for_package_manager 2>"$dir/free.err" || fail "waiting on free locks failed"
[ ! -s "$dir/free.err" ] || fail "free locks printed: $(cat "$dir/free.err")"

# A held lock: the wait names it and its holder, and lasts until it is released.
hold_lock "$dir/lock-frontend" || { echo "FAIL: could not take the test lock"; exit 1; }
[ "$(lunotar_lock_holder "$dir/lock-frontend")" = "$holder_pid" ] || fail "holder not found in /proc/locks"
LUNOTAR_PACKAGE_LOCKS=("$dir/free" "$dir/lock-frontend")
(lunotar_wait_for_package_manager 2>"$dir/wait.err"; echo "$?" >"$dir/wait.rc") &
waiter_pid=$!
until grep -q 'Waiting' "$dir/wait.err" 2>/dev/null; do
    kill -0 "$waiter_pid" 2>/dev/null || break
    sleep 0.05
done
grep -q "$dir/lock-frontend is held by process $holder_pid (python3)" "$dir/wait.err" \
    || fail "the message does not name the lock and its holder: $(cat "$dir/wait.err")"
[ ! -e "$dir/wait.rc" ] || fail "the wait ended while the lock was held (rc $(cat "$dir/wait.rc"))"
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null
holder_pid=""
wait "$waiter_pid"
waiter_pid=""
[ "$(cat "$dir/wait.rc" 2>/dev/null)" = 0 ] || fail "the wait did not succeed once the lock was free"

# A lock that stays held past the limit: an error, not an endless wait.
hold_lock "$dir/lists-lock" || { echo "FAIL: could not take the test lock"; exit 1; }
LUNOTAR_PACKAGE_LOCKS=("$dir/lists-lock")
LUNOTAR_PACKAGE_LOCK_WAIT=0
if lunotar_wait_for_package_manager 2>"$dir/limit.err"; then
    fail "a lock held past the limit was not reported as a failure"
fi
grep -q "error: $dir/lists-lock is still held by process $holder_pid" "$dir/limit.err" \
    || fail "no error names the held lock: $(cat "$dir/limit.err")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package manager locks: all checks passed"
