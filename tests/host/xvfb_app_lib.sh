# For the scripts that drive the real program's screens: source after xvfb_lib.sh, once $work/bin/tavelo-transfer,
# its lib folder and the settings file ($ini) are in place. start_program starts Xvfb, openbox and the program
# (sets wid); the helpers read the window and click in it by client coordinates.

start_program() {
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    wait_for "Xvfb" test -s "$work/display"
    export DISPLAY=":$(head -n1 "$work/display")"
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home"
    export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8
    unset TAVELO_FAKE_CORE_GATE
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    # No session bus: the keychain is not reached (a temporary identity) and nothing is launched on this display.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for "the window manager" wm_running

    "$work/bin/tavelo-transfer" >"$work/app.log" 2>&1 &
    app_pid=$!
    find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
    wait_for "the main window" find_window
    mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
    wait_for "the window on screen" mapped
}

# The client area's absolute position and size.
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
# Clicks at a point of the window (client coordinates) and lets the screen settle.
click_at() {
    geometry
    xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.05 click 1
    sleep 0.5
}
# A line of the settings file as the program writes it (strings as escaped JSON: deviceName=\"Desk 42\").
stored() { grep -qxF "$1=$2" "$ini"; }
