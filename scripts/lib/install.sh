# Sourced by scripts/run and scripts/test: installs the Debian packages of
# the sets in scripts/packages/ that are missing, and nothing when all are there.
#
# Another apt or dpkg may be running (an update in the background, another
# build); then the install waits for it instead of failing, and says so.

# The locks apt and dpkg take; tests point this at files of their own.
LUNOTAR_PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
    /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
LUNOTAR_PACKAGE_LOCK_WAIT=1800 # seconds

# Prints the process id holding a POSIX lock on file $1 (as apt and dpkg
# take them), nothing when the file is not locked. Reads /proc/locks, which
# names the file by device and inode; no root and no extra tool needed.
lunotar_lock_holder() {
    local dev ino
    read -r dev ino < <(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null |
        awk '{ printf "%02x:%02x %s\n", $1, $2, $3 }') || return 0
    [ -n "$ino" ] || return 0
    awk -v want="$dev:$ino" '$2 == "POSIX" && $6 == want { print $5; exit }' /proc/locks
}

# Returns once none of the package manager's locks is held, at most
# LUNOTAR_PACKAGE_LOCK_WAIT seconds later (then it fails).
lunotar_wait_for_package_manager() {
    local deadline=$((SECONDS + LUNOTAR_PACKAGE_LOCK_WAIT))
    local lock holder told=""
    while :; do
        holder=""
        for lock in "${LUNOTAR_PACKAGE_LOCKS[@]}"; do
            holder="$(lunotar_lock_holder "$lock")"
            [ -n "$holder" ] && break
        done
        [ -z "$holder" ] && return 0
        if [ "$told" != "$lock $holder" ]; then
            echo "Waiting for another package manager to finish: $lock is held by process" \
                "$holder ($(cat "/proc/$holder/comm" 2>/dev/null || echo unknown))," \
                "for at most $((LUNOTAR_PACKAGE_LOCK_WAIT / 60)) minutes" >&2
            told="$lock $holder"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "error: $lock is still held by process $holder; try again when it has finished" >&2
            return 1
        fi
        sleep 2
    done
}

# apt-get "$@" once the locks are free. Between the check and apt taking its
# locks another one may start: apt then waits for the dpkg lock by itself
# (Lock::Timeout), and a lock it could not get (apt-get update does not wait
# for the lists lock) sends it back to waiting.
lunotar_apt_get() {
    local err rc deadline=$((SECONDS + LUNOTAR_PACKAGE_LOCK_WAIT))
    err="$(mktemp)"
    while :; do
        lunotar_wait_for_package_manager || { rm -f "$err"; return 1; }
        rc=0
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$LUNOTAR_PACKAGE_LOCK_WAIT" "$@" 2> >(tee "$err" >&2) || rc=$?
        wait $! 2>/dev/null || true # the tee
        if [ "$rc" -ne 0 ] && grep -q 'Could not get lock' "$err" && [ "$SECONDS" -lt "$deadline" ]; then
            sleep 2
            continue
        fi
        rm -f "$err"
        return "$rc"
    done
}

# The Debian codename of this machine (bookworm, trixie), from /etc/os-release.
lunotar_release() {
    (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# Prints the packages of set $2 (run, test) in source tree $1 that this
# release needs: every line's first word, unless the line names releases
# after it and this one is not among them.
lunotar_package_set() {
    local list="$1/scripts/packages/$2.txt" release
    release="$(lunotar_release)"
    [ -f "$list" ] || { echo "error: no package set $list" >&2; return 1; }
    sed -e 's/#.*//' "$list" | awk -v release="$release" '
        NF == 0 { next }
        NF == 1 { print $1; next }
        { for (i = 2; i <= NF; i++) if ($i == release) { print $1; next } }'
}

# lunotar_install_packages SOURCE_DIR SET...: installs what the sets need.
lunotar_install_packages() {
    local root="$1" set wanted=() missing=() pkg
    shift
    for set in "$@"; do
        mapfile -t -O "${#wanted[@]}" wanted < <(lunotar_package_set "$root" "$set") || return 1
    done
    # One query for all of them: a start with nothing to install stays quick.
    local -A installed=()
    while read -r pkg; do
        installed[$pkg]=1
    done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
        awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }')
    for pkg in "${wanted[@]}"; do
        [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: missing packages (${missing[*]}), and this is neither root nor has sudo." >&2
            echo "Install them as root: apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    lunotar_apt_get update -q || return 1
    lunotar_apt_get install -y -q --no-install-recommends "${missing[@]}" || return 1
}
