# Sourced: starts a private Xvfb on a free display and exports DISPLAY.
# The server is stopped by its process id when the calling script exits.
# Waits for the display number that `Xvfb -displayfd` writes into file $1,
# then prints it; fails after ten seconds.
lunotar_xvfb_display() {
    local n="" i
    for i in $(seq 1 200); do
        n="$(cat "$1")"
        [ -n "$n" ] && break
        sleep 0.05
    done
    [ -n "$n" ] && echo "$n"
}

lunotar_start_xvfb() {
    # Xvfb picks a free display itself (-displayfd) and writes its number
    # once it accepts connections, so two runs never race for one.
    # -noreset: a server that resets whenever its last client leaves refuses
    # the connections that come in meanwhile, which makes tests flaky.
    local file n
    file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
    LUNOTAR_XVFB_PID=$!
    trap 'kill "$LUNOTAR_XVFB_PID" 2>/dev/null; wait "$LUNOTAR_XVFB_PID" 2>/dev/null' EXIT
    n="$(lunotar_xvfb_display "$file")" || true
    rm -f "$file"
    if [ -z "$n" ]; then
        echo "error: Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$n"
}
