# Helpers for end-to-end tests of the real App in a network namespace of netns_lib.sh (source that first): a virtual
# display of our own, the App staged with a seeded settings file (onboarding done, the device name, a download
# folder), started inside a host's namespace, its screens read through its probe of named items (TAVELO_UI_PROBE:
# name, x, y, width, height, visible, enabled, text per line, tab-separated), items clicked by name with xdotool and
# screenshots kept with `import`.
#   app_stage "$APP" "$CORE" "$ARTIFACTS"; app_start_display; app_launch a
#   app_wait_text ringCount "1 device"; app_click ringScan; app_shot ring-found
# Needs Xvfb, xdotool, xwininfo and ImageMagick's import; without them the caller exits 77 (skipped).

APP_DIR=""
APP_PID=""
APP_XVFB_PID=""
APP_WID=""

app_require_tools() {
    local tool
    for tool in Xvfb xdotool xwininfo import; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
}

app_cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$APP_XVFB_PID" ] && kill "$APP_XVFB_PID" 2>/dev/null || true
    [ -n "$APP_DIR" ] && rm -rf "$APP_DIR"
    netns_cleanup
}

# app_stage <tavelo-transfer> <libtavelo_transfer_core.so> <artifact folder>
app_stage() {
    APP_DIR=$(mktemp -d)
    APP_ARTIFACTS=$3
    trap app_cleanup EXIT
    mkdir -p "$APP_DIR/bin" "$APP_DIR/lib" "$APP_DIR/config/tavelo-transfer" "$APP_DIR/runtime" "$APP_DIR/home" \
        "$APP_DIR/dl" "$APP_ARTIFACTS"
    chmod 700 "$APP_DIR/runtime"
    cp "$1" "$APP_DIR/bin/tavelo-transfer"
    cp "$2" "$APP_DIR/lib/libtavelo_transfer_core.so"
    cat >"$APP_DIR/config/tavelo-transfer/tavelo-transfer.ini" <<INI
[General]
window_width=1100
window_height=720
window_x=0
window_y=0
themeMode=1
language="\"en\""
deviceName="\"Studio\""
downloadDir="\"$APP_DIR/dl\""
has_completed_onboarding=true
INI
}

# app_start_display: Xvfb outside the namespaces; the App reaches it through the socket file in /tmp/.X11-unix.
app_start_display() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$APP_DIR/display" 2>/dev/null &
    APP_XVFB_PID=$!
    local i
    for ((i = 0; i < 200; i++)); do
        [ -s "$APP_DIR/display" ] && break
        sleep 0.05
    done
    [ -s "$APP_DIR/display" ] || netns_fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$APP_DIR/display")"
}

# app_launch <host>: runs the App in that host's namespace (log in $APP_DIR/app.log) and waits for its window.
app_launch() {
    ip netns exec "${NETNS_TAG}$1" env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$APP_DIR/config" \
        XDG_RUNTIME_DIR="$APP_DIR/runtime" XDG_DATA_HOME="$APP_DIR/home" HOME="$APP_DIR/home" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$APP_DIR/no-bus" ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8 \
        TAVELO_UI_PROBE="$APP_DIR/probe.tsv" "$APP_DIR/bin/tavelo-transfer" >"$APP_DIR/app.log" 2>&1 &
    APP_PID=$!
    local i
    for ((i = 0; i < 600; i++)); do
        APP_WID=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) || true
        [ -n "$APP_WID" ] && [ -s "$APP_DIR/probe.tsv" ] && return 0
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    netns_fail "the App did not show its window: $(cat "$APP_DIR/app.log")"
}

# The probe's line of a named item, and its fields.
app_line() { awk -F'\t' -v n="$1" '$1 == n { print; exit }' "$APP_DIR/probe.tsv" 2>/dev/null; }
app_text() { app_line "$1" | cut -f8; }
app_has() { [ -n "$(app_line "$1")" ]; }
app_shown() { [ "$(app_line "$1" | cut -f6)" = 1 ]; }

# app_wait <description> <command ...>: polls a condition up to about 30 seconds.
app_wait() {
    local what=$1 i
    shift
    for ((i = 0; i < 300; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    netns_fail "timed out waiting for $what; the probe:
$(cat "$APP_DIR/probe.tsv" 2>/dev/null)
--- the App's log
$(cat "$APP_DIR/app.log")"
}
app_text_is() { [ "$(app_text "$1")" = "$2" ]; }
app_text_matches() { app_text "$1" | grep -qE -- "$2"; }
app_wait_text() { app_wait "$1 to read '$2'" app_text_is "$1" "$2"; }

# app_click <name>: clicks the middle of a named item.
app_click() {
    local line x y w h
    line=$(app_line "$1")
    [ -n "$line" ] || netns_fail "no item $1 in the probe"
    IFS=$'\t' read -r _ x y w h _ <<<"$line"
    xdotool mousemove --window "$APP_WID" $((x + w / 2)) $((y + h / 2)) sleep 0.05 click 1
    sleep 0.3
}

# app_type <text>: types into the focused field and presses Enter.
app_type() {
    xdotool type --window "$APP_WID" --delay 20 "$1"
    xdotool key --window "$APP_WID" Return
}

# app_shot <name>: a screenshot of the window into the artifact folder as <name>.png.
app_shot() {
    import -window "$APP_WID" "$APP_ARTIFACTS/$1.png" 2>/dev/null || true
}
