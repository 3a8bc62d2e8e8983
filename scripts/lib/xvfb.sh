# Sourced: starts a private Xvfb on a free display and exports DISPLAY.
# The server is stopped by its process id when the calling script exits.
lunotar_start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    # -noreset: a server that resets whenever its last client leaves refuses the
    # connections that come in meanwhile, which makes tests between two clients flaky.
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    LUNOTAR_XVFB_PID=$!
    trap 'kill "$LUNOTAR_XVFB_PID" 2>/dev/null; wait "$LUNOTAR_XVFB_PID" 2>/dev/null' EXIT
    local i
    for i in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.05
    done
    if [ ! -e "/tmp/.X11-unix/X$n" ]; then
        echo "error: Xvfb did not start on :$n" >&2
        return 1
    fi
    export DISPLAY=":$n"
}
