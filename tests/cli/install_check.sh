#!/bin/sh
# Installs the build into a fresh prefix and checks what lunotar-cli brings:
# the program (no run path, no Qt), its bash completion and both man pages,
# which must render without a single groff warning.
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

"$prefix/bin/lunotar-cli" --version | grep -q '^lunotar-cli '
if readelf -d "$prefix/bin/lunotar-cli" | grep -q 'R.*PATH'; then
    echo "the installed program carries a run path" >&2
    exit 1
fi
# It is the engine for terminals and scripts: no Qt library is loaded with it.
if readelf -d "$prefix/bin/lunotar-cli" | grep -q 'NEEDED.*libQt'; then
    echo "the installed program needs Qt: $(readelf -d "$prefix/bin/lunotar-cli" | grep NEEDED)" >&2
    exit 1
fi
bash -c '. "$1" && complete -p lunotar-cli' sh \
    "$prefix/share/bash-completion/completions/lunotar-cli" >/dev/null

for page in "$prefix/share/man/man1/lunotar-cli.1" "$prefix/share/man/de/man1/lunotar-cli.1"; do
    warnings="$(LC_ALL=C.UTF-8 groff -K utf8 -man -Tutf8 -ww -z "$page" 2>&1)"
    if [ -n "$warnings" ]; then
        printf '%s: %s\n' "$page" "$warnings" >&2
        exit 1
    fi
    LC_ALL=C.UTF-8 groff -K utf8 -man -Tutf8 "$page" -P -cbou | grep -q 'separator=TEXT'
done
grep -q 'BESCHREIBUNG' "$prefix/share/man/de/man1/lunotar-cli.1"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
