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

# The screen tests' tools, and the program under test staged in $work: bin/tavelo-transfer, the native core (or a
# stand-in) in lib/, runtime and home folders, the artifact folder, and `ini`, the settings file of a first start:
# a 1000x700 window at 140,90, light, English, the device "Studio", a free listening port (a script appends what its
# case needs).
stage_program() {  # <tavelo-transfer> <libtavelo_transfer_core.so> <artifact folder>
    local tool
    for tool in Xvfb openbox xdotool xprop xwininfo import identify; do
        command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh installs it)"
    done
    mkdir -p "$work/bin" "$work/lib" "$work/config/tavelo-transfer" "$work/runtime" "$work/home" "$3"
    chmod 700 "$work/runtime"
    cp "$1" "$work/bin/tavelo-transfer"
    cp "$2" "$work/lib/libtavelo_transfer_core.so"
    ini="$work/config/tavelo-transfer/tavelo-transfer.ini"
    cat >"$ini" <<'INI'
[General]
window_width=1000
window_height=700
window_x=140
window_y=90
themeMode=1
language="\"en\""
deviceName="\"Studio\""
INI
    # Screen tests run side by side: each program listens on a port of its own (a free one, or $stage_port).
    local port=${stage_port:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])')}
    echo "listenPort=$port" >>"$ini"
}

# A virtual display of our own (DISPLAY is set) with openbox managing it, for the program under test in
# $work/bin/tavelo-transfer: settings, runtime and data folders in $work, no session bus.
start_display_with_openbox() {
    start_display
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home"
    export QT_QPA_PLATFORM=xcb
    unset TAVELO_FAKE_CORE_GATE
    # A sanitized build reports leaks of system libraries at exit; the exit status is what is tested here.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    # No session bus: the keychain is not reached (a temporary identity) and nothing is launched on this display.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wm_running() {
        kill -0 "$wm_pid" 2>/dev/null ||
            fail "openbox ended early: $(cat "$work/openbox.log"); the X server's log: $(cat "$work/xvfb.log")"
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
    }
    wait_for "the window manager" wm_running
}

# Starts Xvfb on a display number it picks itself (DISPLAY is set; the screen is $xvfb_screen, 1920x1080x24 unless
# set) and waits until the display answers. A server that ends while starting is started again, up to three times;
# its log is $work/xvfb.log.
start_display() {
    local attempt
    for attempt in 1 2 3; do
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1920x1080x24}" -nolisten tcp -noreset \
            3>"$work/display" >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        display_answers() {
            kill -0 "$xvfb_pid" 2>/dev/null || return 0
            [ -s "$work/display" ] && DISPLAY=":$(head -n1 "$work/display")" xprop -root >/dev/null 2>&1
        }
        wait_for "Xvfb" display_answers
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$(head -n1 "$work/display")"
            return 0
        fi
        wait "$xvfb_pid" 2>/dev/null || true
        echo "Xvfb ended while starting (attempt $attempt): $(cat "$work/xvfb.log")" >&2
    done
    fail "Xvfb did not start"
}

# Starts the program (log in $work/app.log) and waits for its window on screen (wid).
launch() {
    : >"$work/app.log"
    ${app_wrapper[@]+"${app_wrapper[@]}"} "$work/bin/tavelo-transfer" >"$work/app.log" 2>&1 &
    app_pid=$!
    find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
    wait_for "the main window" find_window
    mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
    wait_for "the window on screen" mapped
}

# The client area's absolute position and size (xdotool counts a reparented window's frame twice).
geometry() {
    local info
    info=$(xwininfo -id "$wid")
    X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    WIDTH=$(awk '/^ *Width:/ {print $2}' <<<"$info")
    HEIGHT=$(awk '/^ *Height:/ {print $2}' <<<"$info")
}
shot() { import -window "$wid" "$1" 2>/dev/null; }
pixel() { identify -format "%[hex:p{$2,$3}]" "$1" | cut -c1-6; }
routed() { grep -qE "\[Router\] location: $1\$" "$work/app.log"; }
# Runs the program of the next launches in a network of its own (loopback only) when this user may make one: other
# programs of the test run announce themselves on the host's network and would show up as devices.
private_network() {
    if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
        app_wrapper=(unshare --net -- sh -c 'ip link set lo up && exec "$0" "$@"')
    else
        echo "note: not root, the program shares the host's network" >&2
    fi
}
app_wrapper=()
# The client y of the sidebar's item <n>: devices 0 to clipboard 4 in the list under the 52 px header, 42 px apart;
# settings (5) pinned at the bottom.
item_y() { if [ "$1" -lt 5 ]; then echo $((52 + $1 * 42 + 20)); else echo $((HEIGHT - 8 - 20)); fi; }
# The sections' routes, by their sidebar index.
routes=(/ /explorer /transfers /sharing /clipboard /settings)
# Clicks a section's sidebar item until its route shows (a click can be lost while the window takes the focus).
open_section() {  # <index>
    opened() {
        routed "${routes[$1]}" && return 0
        click_at 100 "$(item_y "$1")"
        sleep 0.3
        routed "${routes[$1]}"
    }
    wait_for "route ${routes[$1]}" opened "$1"
}
# Clicks at a point of the window (client coordinates).
click_at() {
    geometry
    xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.05 click 1
}
