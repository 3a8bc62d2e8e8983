#!/usr/bin/env bash
# package_set_test.sh SOURCE_DIR
# Which lines of a package set apply on which release: "from R" holds for R
# and every later release, "until R" for R and every earlier one, and a
# release not known yet (or none at all) gets the rules of the newest one.
# A line that cannot be read stops the install instead of being left out.
set -uo pipefail
source "$1/scripts/lib/install.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/scripts/packages"
cat >"$dir/scripts/packages/case.txt" <<'LIST'
# a comment, then an empty line

always
new-plugin from trixie   # moved out of a library
old-client until bookworm
middle from trixie until trixie
LIST
failures=0

# release | the packages it gets
cases=(
    "bookworm|always old-client"
    "trixie|always new-plugin middle"
    "forky|always new-plugin"
    "duke|always new-plugin"
    "|always new-plugin"
)
for case in "${cases[@]}"; do
    release="${case%%|*}"
    expected="${case#*|}"
    lunotar_release() { echo "$release"; }
    got="$(lunotar_package_set "$dir" case | tr '\n' ' ')"
    if [ "${got% }" != "$expected" ]; then
        echo "FAIL: release '${release}': got '${got% }', expected '$expected'"
        failures=$((failures + 1))
    fi
done

# Lines that do not say from or until which known release.
for bad in "pkg trixie" "pkg from" "pkg from sarge" "pkg since trixie"; do
    printf '%s\n' ok "$bad" >"$dir/scripts/packages/bad.txt"
    lunotar_release() { echo trixie; }
    if out="$(lunotar_package_set "$dir" bad 2>&1)"; then
        echo "FAIL: the line '$bad' was accepted: $out"
        failures=$((failures + 1))
    elif ! grep -qF "\"$bad\"" <<<"$out"; then
        echo "FAIL: the error does not quote the line '$bad': $out"
        failures=$((failures + 1))
    fi
    # ... and the install stops before asking apt for anything.
    sudo=()
    lunotar_apt_get() { echo "apt-get was called: $*"; }
    if out="$(lunotar_install_packages "$dir" bad 2>&1)" || grep -q 'apt-get was called' <<<"$out"; then
        echo "FAIL: an install went on past the line '$bad': $out"
        failures=$((failures + 1))
    fi
done

# The project's own lists read without an error on every release.
for release in "${LUNOTAR_RELEASES[@]}"; do
    for set in run test; do
        lunotar_release() { echo "$release"; }
        lunotar_package_set "$1" "$set" >/dev/null ||
            { echo "FAIL: $set.txt on $release"; failures=$((failures + 1)); }
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package sets: all checks passed"
