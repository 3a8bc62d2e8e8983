# Sourced by scripts/run and scripts/test: installs the Debian packages of
# the sets in scripts/packages/ that are missing, and nothing when all are there.
#
# Another apt or dpkg may be running (an update in the background, another
# build); then the install waits for it instead of failing, and says so.

# How long an install waits for another apt or dpkg to finish, in seconds.
LUNOTAR_PACKAGE_LOCK_WAIT=1800
# Options for every apt-get call; tests point apt at folders of their own.
LUNOTAR_APT_OPTIONS=()

# apt's words for a lock another process holds, in apt 2.6 and 3.x.
lunotar_lock_error='Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock'

# The process that holds a lock on file $1, as "process N (NAME)", from the
# kernel's list of locks: apt 3 no longer names it while it waits, and a
# holder outside this pid namespace has no number here.
lunotar_lock_holder() {
    local major minor inode pid
    read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null) || return 1
    pid="$(awk -v id="$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")" '
        $2 != "->" { for (i = 3; i < NF; i++) if ($(i + 1) == id && $i > 0) { print $i; exit } }' /proc/locks)"
    [ -n "$pid" ] || return 1
    echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
}

# apt-get "$@", waiting while another package manager runs, for at most
# LUNOTAR_PACKAGE_LOCK_WAIT seconds in all. apt itself is told not to wait
# (apt 2.6 and 3 wait differently, and 3 silently): a failure on a lock is
# tried again, once the lock is free or a second has passed, until the limit.
# Its errors go to the terminal as they come, but for those on a lock while
# the wait goes on: instead, one line says which lock waits for which
# process whenever that changes.
lunotar_apt_get() {
    local err rc lock holder said="" deadline=$((SECONDS + LUNOTAR_PACKAGE_LOCK_WAIT))
    err="$(mktemp)"
    while :; do
        # apt's status goes through a file, and the filter may select nothing:
        # the pipeline itself always succeeds, so that a caller under set -e
        # (scripts/package) still gets to the retry and to the status.
        {
            {
                "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${LUNOTAR_APT_OPTIONS[@]}" \
                    -o DPkg::Lock::Timeout=0 "$@" 2>&1 1>&3 3>&-
                echo "$?" >"$err.status"
            } | tee "$err" | { grep --line-buffered -vE "$lunotar_lock_error" >&2 || true; }
        } 3>&1
        rc="$(cat "$err.status")"
        [ "$rc" -ne 0 ] && grep -qE "$lunotar_lock_error" "$err" || break
        # "Could not get lock FILE. It is held by ..." or "... lock (FILE), is ..."
        lock="$(sed -nE 's/.*Could not get lock ([^ ]+)\. .*/\1/p; s/.*Could not get lock ([^ ]+)\.$/\1/p;
            s/.*lock \(([^)]+)\).*/\1/p' "$err" | head -n1)"
        holder="$(lunotar_lock_holder "$lock")" || holder="a process not visible here"
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Gave up after waiting ${LUNOTAR_PACKAGE_LOCK_WAIT} s for another package manager:" \
                "${lock:-its lock} is still held by $holder" >&2
            grep -E "$lunotar_lock_error" "$err" >&2
            break
        fi
        if [ "$said" != "$lock $holder" ]; then
            echo "Waiting for another package manager to finish: ${lock:-its lock} is held by" \
                "$holder (up to ${LUNOTAR_PACKAGE_LOCK_WAIT} s)" >&2
            said="$lock $holder"
        fi
        # Until the holder lets go (or a second), but never past the limit.
        local until=$((SECONDS + 1))
        while [ "$SECONDS" -le "$until" ] && [ "$SECONDS" -lt "$deadline" ]; do
            [ -n "$lock" ] && ! lunotar_lock_holder "$lock" >/dev/null && break
            sleep 0.2
        done
    done
    rm -f "$err" "$err.status"
    return "$rc"
}

# The Debian releases the program is built for, oldest first; the last is
# Debian's testing release, which has no -updates or -security suite.
LUNOTAR_RELEASES=(bookworm trixie forky)

# The Debian codename of this machine (bookworm, trixie, forky), from
# /etc/os-release; sid names the testing release it leads to.
lunotar_release() {
    (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# The place of release $1 in LUNOTAR_RELEASES (0 for the oldest). A codename
# not listed (or none) is taken as newer than all of them: a new release
# starts with the rules of the newest one known.
lunotar_release_rank() {
    local i
    for i in "${!LUNOTAR_RELEASES[@]}"; do
        [ "${LUNOTAR_RELEASES[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo "${#LUNOTAR_RELEASES[@]}"
}

# Prints the packages of set $2 (run, test) in source tree $1 that this
# release needs: every line's first word, unless the line limits it to
# releases "from R" on or "until R" (both included).
lunotar_package_set() {
    local list="$1/scripts/packages/$2.txt" rank
    rank="$(lunotar_release_rank "$(lunotar_release)")"
    [ -f "$list" ] || { echo "error: no package set $list" >&2; return 1; }
    sed -e 's/#.*//' "$list" | awk -v rank="$rank" -v known="${LUNOTAR_RELEASES[*]}" -v list="$list" '
        BEGIN { n = split(known, names, " "); for (i = 1; i <= n; i++) ranks[names[i]] = i - 1 }
        NF == 0 { next }
        {
            wanted = 1
            for (i = 2; i <= NF; i += 2) {
                if (($i != "from" && $i != "until") || !(($(i + 1)) in ranks)) {
                    printf "error: %s: \"%s\": a package, then \"from R\" or \"until R\" with R one of %s\n",
                        list, $0, known > "/dev/stderr"
                    failed = 1
                    exit 1
                }
                if ($i == "from" && rank < ranks[$(i + 1)]) wanted = 0
                if ($i == "until" && rank > ranks[$(i + 1)]) wanted = 0
            }
            if (wanted) print $1
        }
        END { exit failed }'
}

# lunotar_install_packages SOURCE_DIR SET...: installs what the sets need.
lunotar_install_packages() {
    local root="$1" set wanted=() missing=() pkg
    shift
    local names
    for set in "$@"; do
        # A list that cannot be read stops the install, rather than leaving out what it names.
        names="$(lunotar_package_set "$root" "$set")" || return 1
        [ -z "$names" ] || mapfile -t -O "${#wanted[@]}" wanted <<<"$names"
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
