# Shared by the scripts that run the real program under Xvfb: a work folder removed at exit with the processes the
# script started (app_pid, wm_pid, xvfb_pid), `fail` with the application's log, and `wait_for` a condition.
# Source it after `set -euo pipefail`.

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- application log"
    cat "$work/app.log" 2>/dev/null || true
    exit 1
}

# Polls a condition (a shell command) up to about 60 seconds.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting for $what"
}
