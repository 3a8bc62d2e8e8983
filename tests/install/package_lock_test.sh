#!/usr/bin/env bash
# package_lock_test.sh SOURCE_DIR
# The package install step waits while another process holds a package
# manager lock, names the lock and that process (apt 3 no longer does while
# it waits), and goes on once the lock is released; a lock that is never
# released ends the wait with an error within the limit. Runs the real
# apt-get, pointed at folders of its own, so no package is touched; the same
# on apt 2.6, 3.0 and 3.3.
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

# An empty package database, cache and list folder, and no sources: apt's
# locks live there, and `update` or `install` of nothing succeed at once.
mkdir -p "$dir/dpkg/updates" "$dir/cache/archives/partial" "$dir/lists/partial" "$dir/sources.d"
touch "$dir/dpkg/status" "$dir/sources.list"
LUNOTAR_APT_OPTIONS=(-o Dir::State::status="$dir/dpkg/status" -o Dir::Cache="$dir/cache"
    -o Dir::State::Lists="$dir/lists" -o Dir::Etc::sourcelist="$dir/sources.list"
    -o Dir::Etc::sourceparts="$dir/sources.d" -o Debug::NoLocking=false)
sudo=()

# Holds a POSIX lock on $1, as apt and dpkg do, until killed; reports when held.
hold_lock() {
    rm -f "$1.held"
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
release_lock() {
    kill "$holder_pid"
    wait "$holder_pid" 2>/dev/null
    holder_pid=""
}

# Nothing held: no waiting at all.
lunotar_apt_get install -y -q >"$dir/free.out" 2>&1 || fail "apt-get failed with no lock held: $(cat "$dir/free.out")"
grep -q 'Waiting' "$dir/free.out" && fail "waited with no lock held: $(cat "$dir/free.out")"

# For each lock: the wait names it and its holder, and lasts until it is
# released: dpkg's frontend lock (install) and the lists lock (update).
for case in "lock-frontend:install -y -q" "lists:update -q"; do
    lock="${case%%:*}"
    command=(${case#*:})
    file="$dir/dpkg/lock-frontend"
    [ "$lock" = lists ] && file="$dir/lists/lock"
    hold_lock "$file" || { echo "FAIL: could not take the test lock $file"; exit 1; }
    # Emptied here, not only by the waiter's redirection: the poll below may
    # run before the waiter has opened the file and read the last case's wait.
    rm -f "$dir/wait.rc"
    : >"$dir/wait.err"
    (lunotar_apt_get "${command[@]}" >"$dir/wait.err" 2>&1; echo "$?" >"$dir/wait.rc") &
    waiter_pid=$!
    # The message comes at once; a minute without it is a failure, not a longer wait.
    for _ in $(seq 600); do
        grep -q 'Waiting' "$dir/wait.err" 2>/dev/null && break
        kill -0 "$waiter_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -qF "Waiting for another package manager to finish: $file is held by process $holder_pid (python3)" \
        "$dir/wait.err" || fail "$lock: the message does not name the lock and its holder: $(cat "$dir/wait.err")"
    [ "$(grep -c 'Waiting' "$dir/wait.err")" -eq 1 ] ||
        fail "$lock: the same wait was announced more than once: $(cat "$dir/wait.err")"
    sleep 1
    [ ! -e "$dir/wait.rc" ] || fail "$lock: the wait ended while the lock was held (rc $(cat "$dir/wait.rc"))"
    release_lock
    wait "$waiter_pid"
    waiter_pid=""
    [ "$(cat "$dir/wait.rc" 2>/dev/null)" = 0 ] || fail "$lock: apt-get did not succeed once the lock was free: $(cat "$dir/wait.err")"
done

# A lock that stays held past the limit: an error within the limit, naming
# the lock and its holder, not an endless wait.
LUNOTAR_PACKAGE_LOCK_WAIT=2
for case in "lock-frontend:install -y -q" "lists:update -q"; do
    lock="${case%%:*}"
    command=(${case#*:})
    file="$dir/dpkg/lock-frontend"
    [ "$lock" = lists ] && file="$dir/lists/lock"
    hold_lock "$file" || { echo "FAIL: could not take the test lock $file"; exit 1; }
    started=$SECONDS
    (lunotar_apt_get "${command[@]}" >"$dir/limit.err" 2>&1) &
    waiter_pid=$!
    for _ in $(seq 300); do
        kill -0 "$waiter_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$waiter_pid" 2>/dev/null &&
        fail "$lock: the wait went on for 30 s past a limit of 2 s: $(cat "$dir/limit.err")"
    wait "$waiter_pid" && fail "$lock: a lock held past the limit was not reported as a failure"
    waiter_pid=""
    grep -qF "Gave up after waiting 2 s for another package manager: $file is still held by process $holder_pid (python3)" \
        "$dir/limit.err" || fail "$lock: the error does not name the held lock and its holder: $(cat "$dir/limit.err")"
    release_lock
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package manager locks: all checks passed"
