#!/usr/bin/env bash
# The onboarding of the real program's first start under Xvfb with a window manager (openbox), driven with xdotool:
# "Deutsch" on Welcome, the dark card on Appearance, a name typed on Preferences and committed by a click outside the
# field, the recap on Ready, then "Find my devices" into the shell. The settings file then holds
# has_completed_onboarding true, the name, themeMode 2 and language "de". Screenshots of the five steps in light and
# dark are kept in the artifact folder.
#
#   onboarding_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

for tool in Xvfb openbox xdotool xprop xwininfo import identify; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"

mkdir -p "$work/bin" "$work/lib" "$work/config/tavelo-transfer" "$work/runtime" "$work/home" "$artifacts"
chmod 700 "$work/runtime"
cp "$exe" "$work/bin/tavelo-transfer"
cp "$fake_core" "$work/lib/libtavelo_transfer_core.so"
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

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home" QT_QPA_PLATFORM=xcb
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset TAVELO_FAKE_CORE_GATE
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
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
click_at() {
    geometry
    xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.05 click 1
    sleep 0.5
}
# A line of the settings file as the program writes it (strings as escaped JSON: deviceName=\"Desk 42\").
stored() { grep -qxF "$1=$2" "$ini"; }
keep() { shot "$work/s.png"; cp "$work/s.png" "$artifacts/onboarding-$1.png"; }

wait_for "the onboarding" routed /onboarding
sleep 1
geometry
