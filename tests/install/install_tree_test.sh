#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR
# Installs BUILD_DIR into a fresh prefix and checks what the desktop needs:
# valid desktop entry and metainfo that agree on one application id, the
# icon at every size, both manual pages, and the program itself, whose X11
# window class must be the one the desktop entry names.
set -uo pipefail
build="$1"
prefix="$(mktemp -d)"
cleanup() {
    rm -rf "$prefix"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    rm -f "$prefix.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$prefix.log"

# The program, and nothing that only the tests use.
[ -x "$prefix/bin/lunotar" ] || fail "bin/lunotar missing or not executable"
leaked="$(cd "$prefix" && find . -type f \( -iname '*test*' -o -iname '*probe*' -o -iname '*standin*' \
    -o -iname '*screenshots*' -o -name '*.a' -o -name '*.h' -o -name '*bench*' \))"
[ -z "$leaked" ] || fail "installed files that belong to the tests or the build: $leaked"

# One desktop entry and one metainfo file, named by the same id.
shopt -s nullglob
desktops=("$prefix"/share/applications/*.desktop)
metainfos=("$prefix"/share/metainfo/*.metainfo.xml)
shopt -u nullglob
if [ ${#desktops[@]} -ne 1 ] || [ ${#metainfos[@]} -ne 1 ]; then
    fail "expected one desktop entry and one metainfo file, found ${#desktops[@]} and ${#metainfos[@]}"
    exit 1
fi
desktop="${desktops[0]}"
metainfo="${metainfos[0]}"
app_id="$(basename "$desktop" .desktop)"
[ "$(basename "$metainfo" .metainfo.xml)" = "$app_id" ] || fail "metainfo file is not named $app_id"

entry() { sed -n "s/^$1=//p" "$desktop"; }
# Hints are suggestions (Security "can be extended" with System); errors and
# warnings are not accepted.
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate failed"
problems="$(grep -v ': hint: ' <<<"$out")"
[ -z "$problems" ] || fail "desktop-file-validate reports: $problems"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon=$(entry Icon), expected $app_id"
exec_binary="$(entry Exec | cut -d' ' -f1)"
[ -x "$prefix/bin/$exec_binary" ] || fail "Exec=$(entry Exec) is not an installed program"

out="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || fail "appstreamcli validate: $out"
if grep -Eq '^[EWIP]: ' <<<"$out"; then fail "appstreamcli reports: $out"; fi
mi_id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")"
[ "$mi_id" = "$app_id" ] || fail "metainfo id $mi_id, expected $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch $app_id.desktop"
grep -q "<binary>$exec_binary</binary>" "$metainfo" || fail "metainfo does not provide $exec_binary"

# The icon: the SVG and a PNG of the right pixel size for every size.
icons="$prefix/share/icons/hicolor"
[ -s "$icons/scalable/apps/$app_id.svg" ] || fail "scalable icon missing"
png_size() {
    # width and height from the IHDR chunk of a PNG file
    python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
    print("not-a-png")
else:
    print("%dx%d" % struct.unpack(">II", head[16:24]))
PY
}
for size in 16 24 32 48 64 128 256 512; do
    png="$icons/${size}x${size}/apps/$app_id.png"
    if [ ! -f "$png" ]; then
        fail "icon ${size}x${size} missing"
        continue
    fi
    got="$(png_size "$png")"
    [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is $got"
done

# The manual pages render without warnings, the German one in UTF-8.
for page in "$prefix/share/man/man1/lunotar.1" "$prefix/share/man/de/man1/lunotar.1"; do
    if [ ! -f "$page" ]; then
        fail "manual page $page missing"
        continue
    fi
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man reports for $page: $warnings"
done
rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$prefix/share/man/de/man1/lunotar.1" 2>/dev/null)"
grep -q 'Passwörter' <<<"$rendered" || fail "German manual page does not render its umlauts"

# The window that the installed program opens carries the class that the
# desktop entry names, so the desktop can match it with its launcher (on a
# display of the harness's own).
python3 "$(dirname "${BASH_SOURCE[0]}")/window_class_check.py" "$prefix/bin/$exec_binary" \
    "$(entry StartupWMClass)" || fail "the installed program's window class"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install tree of $app_id: all checks passed"
