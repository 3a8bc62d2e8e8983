# Sourced by scripts/fresh-check and scripts/package-check: makes a fresh
# Debian root with mmdebstrap and runs commands inside it.
#
# Every command runs in private mount and pid namespaces (unshare), so the
# mounts it needs vanish with it and every process it started inside the
# root ends with it: nothing is left running or mounted on the host, and the
# root is an ordinary folder that `rm -rf` removes.

# The apt sources of this machine, rewritten for release $2, written to file
# $1: the same mirrors, with this machine's codename (and its -updates and
# -security suites) replaced by the wanted one. Debian's testing release (the
# last of LUNOTAR_RELEASES, from install.sh) has neither suite, and the
# mirrors these machines reach may serve its Release file past its
# Valid-Until date: its suite is taken without that date check.
lunotar_root_sources() {
    local out="$1" release="$2" host testing=0 f
    host="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [ "$release" = "${LUNOTAR_RELEASES[-1]}" ] && testing=1
    : >"$out"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
        [ -s "$f" ] || continue
        grep -q 'debian' "$f" || continue
        lunotar_rewrite_sources "$host" "$release" "$testing" <"$f"
        echo
    done >>"$out"
    # A one-line sources file and a deb822 one cannot share a file.
    if grep -q '^deb ' "$out"; then
        mv "$out" "${out%.sources}.list"
        echo "${out%.sources}.list"
    else
        echo "$out"
    fi
}

# Standard input, a sources file of either format, for release $2 instead of
# the host's $1; with $3 = 1 (testing) without -updates and -security suites
# (a stanza or line left with none is dropped) and with Check-Valid-Until off.
lunotar_rewrite_sources() {
    awk -v host="$1" -v release="$2" -v testing="$3" '
        function suite(name,    base, rest) {
            if (host == "" || host == release) base = name
            else if (name == host) base = release
            else if (index(name, host "-") == 1) base = release substr(name, length(host) + 1)
            else base = name
            if (testing && base ~ /-(updates|security|backports)$/) return ""
            return base
        }
        # deb822: a stanza ends at an empty line.
        function flush() {
            if (n && !(is822 && testing && suites == "")) {
                for (i = 1; i <= n; i++) print lines[i]
                if (is822 && testing) print "Check-Valid-Until: no"
            }
            n = 0; is822 = 0; suites = "x"
        }
        BEGIN { suites = "x" }
        /^[ \t]*$/ { flush(); print; next }
        /^Suites:/ {
            is822 = 1; suites = ""
            for (i = 2; i <= NF; i++) { s = suite($i); if (s != "") suites = suites " " s }
            lines[++n] = "Suites:" suites
            next
        }
        /^Check-Valid-Until:/ && testing { next }
        /^Types:/ { is822 = 1 }
        /^deb(-src)?[ \t]/ {
            # One-line format: deb [options] URI suite components...
            k = 2
            if ($k ~ /^\[/) { while ($k !~ /\]$/) k++; k++ }
            s = suite($(k + 1))
            if (s == "") next
            $(k + 1) = s
            if (testing) {
                if ($2 ~ /^\[/) sub(/^\[/, "[check-valid-until=no ", $2)
                else $1 = $1 " [check-valid-until=no]"
            }
            print
            next
        }
        { lines[++n] = $0 }
        END { flush() }'
}

# lunotar_make_root DIR RELEASE [mmdebstrap options...]: a minimal root
# (variant apt) from this machine's mirrors, with its apt configuration
# (proxies, date checks), and git and ca-certificates to clone with.
lunotar_make_root() {
    local dir="$1" release="$2" sources opts=() f
    shift 2
    sources="$(lunotar_root_sources "$(mktemp --suffix=.sources)" "$release")"
    for f in /etc/apt/apt.conf.d/*; do
        grep -qE '^\s*Acquire::' "$f" 2>/dev/null && opts+=(--aptopt="$f")
    done
    mmdebstrap --quiet --mode=root --variant=apt --include=git,ca-certificates \
        --aptopt='Acquire::Languages "none"' "${opts[@]}" "$@" "$release" "$dir" "$sources"
    local rc=$?
    rm -f "$sources"
    return "$rc"
}

# lunotar_in_root DIR [--cache CACHE_DIR] [--bind HOST_DIR:ROOT_DIR] -- CMD...
# Runs CMD as root inside the root DIR with what a desktop session's programs
# expect: the root a mount point of its own (sandboxing tools such as
# bubblewrap need that), /proc, /sys, /dev with /dev/pts, a 1777 tmpfs
# /dev/shm (Wayland keymaps), and tmpfs on /tmp and /run. CACHE_DIR becomes
# the root's package cache, so that repeated checks download once.
lunotar_in_root() {
    local dir="$1" cache="" binds=()
    shift
    while [ $# -gt 0 ]; do
        case "$1" in
        --cache) cache="$2"; shift 2 ;;
        --bind) binds+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) break ;;
        esac
    done
    unshare --mount --pid --fork --kill-child bash -c '
        set -e
        dir="$1" cache="$2" binds="$3"
        shift 3
        mount --make-rprivate /
        mount --bind "$dir" "$dir"
        mount -t proc proc "$dir/proc"
        mount --rbind /sys "$dir/sys"
        mount --rbind /dev "$dir/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
        mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
        mount -t tmpfs -o mode=755 tmpfs "$dir/run"
        if [ -n "$cache" ]; then
            mount --bind "$cache" "$dir/var/cache/apt/archives"
        fi
        for b in $binds; do
            mkdir -p "$dir/${b#*:}"
            mount --bind "${b%%:*}" "$dir/${b#*:}"
        done
        cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
        exec chroot "$dir" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
    ' lunotar-root "$dir" "$cache" "${binds[*]}" "$@"
}
