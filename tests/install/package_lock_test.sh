#!/usr/bin/env bash
# package_lock_test.sh SOURCE_DIR
# The package install step waits while another process holds a package
# manager lock, names that process, and goes on once the lock is released;
# a lock that is never released ends the wait with an error. Runs the real
# apt-get, pointed at folders of its own, so no package is touched.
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
# released. dpkg's lock is waited for by apt itself (its message goes to
# standard output); the lists lock of `apt-get update` by the retry.
for case in "lock-frontend:install -y -q" "lists:update -q"; do
    lock="${case%%:*}"
    command=(${case#*:})
    file="$dir/dpkg/lock-frontend"
    [ "$lock" = lists ] && file="$dir/lists/lock"
    hold_lock "$file" || { echo "FAIL: could not take the test lock $file"; exit 1; }
    rm -f "$dir/wait.rc"
    (lunotar_apt_get "${command[@]}" >"$dir/wait.err" 2>&1; echo "$?" >"$dir/wait.rc") &
    waiter_pid=$!
    until grep -q 'lock' "$dir/wait.err" 2>/dev/null; do
        kill -0 "$waiter_pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "Could not get lock $file. It is held by process $holder_pid (python3)" "$dir/wait.err" \
        || fail "$lock: the message does not name the lock and its holder: $(cat "$dir/wait.err")"
    sleep 1
    [ ! -e "$dir/wait.rc" ] || fail "$lock: the wait ended while the lock was held (rc $(cat "$dir/wait.rc"))"
    release_lock
    wait "$waiter_pid"
    waiter_pid=""
    [ "$(cat "$dir/wait.rc" 2>/dev/null)" = 0 ] || fail "$lock: apt-get did not succeed once the lock was free: $(cat "$dir/wait.err")"
done

# A lock that stays held past the limit: an error, not an endless wait.
hold_lock "$dir/lists/lock" || { echo "FAIL: could not take the test lock"; exit 1; }
LUNOTAR_PACKAGE_LOCK_WAIT=0
if lunotar_apt_get update -q >"$dir/limit.err" 2>&1; then
    fail "a lock held past the limit was not reported as a failure"
fi
grep -q "E: Could not get lock $dir/lists/lock" "$dir/limit.err" \
    || fail "no error names the held lock: $(cat "$dir/limit.err")"
release_lock

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package manager locks: all checks passed"
