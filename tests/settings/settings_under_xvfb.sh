#!/usr/bin/env bash
# The settings page of the real program under Xvfb with a window manager (openbox), driven with xdotool:
# - Settings from the sidebar: the General section at "/settings";
# - every section, light and dark, in English and German, screenshotted;
# - "Dark": the settings file holds themeMode 2 and the canvas turns #1E2126;
# - a device name and Enter: the settings file holds it (the title bar shows it: see the screenshot);
# - "Everyone for 10 minutes": the settings file holds visiblePairedOnly true; screenshot with the end time.
# Screenshots are kept in the artifact folder.
#
#   settings_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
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
has_completed_onboarding=true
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
    sleep 0.4
}
# A line of the settings file as the program writes it (strings as escaped JSON: deviceName=\"Desk 42\").
stored() { grep -qxF "$1=$2" "$ini"; }

# The sub-navigation's tabs: from y = 38 + 12, 38 px apart, right of the sidebar (236 px and its divider).
tab_x=340
tab_y() { echo $((38 + 12 + $1 * 38 + 18)); }
# Controls of General and Network (client coordinates in a 1000 x 700 window; DejaVu Sans).
name_x=657 name_y=171
theme_y=359 dark_en_x=716 light_de_x=629
language_y=442 german_en_x=620
window_chip_x=846 window_chip_y=190
sections=(general network security devices about)
# Every section in the current theme and language, kept as settings-<section>-<theme>-<language>.png.
shoot_sections() {
    local i
    for i in 0 1 2 3 4; do
        click_at "$tab_x" "$(tab_y $i)"
        sleep 0.4
        shot "$work/s.png"
        cp "$work/s.png" "$artifacts/settings-${sections[$i]}-$1-$2.png"
    done
    # The rest of General, scrolled down.
    click_at "$tab_x" "$(tab_y 0)"
    geometry
    xdotool mousemove $((X + 700)) $((Y + 400)) click --repeat 10 --delay 30 5
    sleep 0.5
    shot "$work/s.png"
    cp "$work/s.png" "$artifacts/settings-general-end-$1-$2.png"
    xdotool click --repeat 10 --delay 30 4
    sleep 0.3
}

# --- Settings from the sidebar (pinned at the bottom).
wait_for "the shell" routed /
geometry
settings_open() { click_at 100 $((HEIGHT - 28)); routed /settings; }
wait_for "the settings page" settings_open
sleep 0.5

# --- light, English.
shoot_sections light en

# --- a device name and Enter.
click_at "$name_x" "$name_y"
xdotool key --window "$wid" ctrl+a
xdotool type --window "$wid" --delay 20 "Desk 42"
xdotool key --window "$wid" Return
wait_for "the stored name" stored deviceName '\"Desk 42\"'
sleep 0.3
shot "$work/name.png"
cp "$work/name.png" "$artifacts/settings-name-title-bar.png"

# --- Dark.
click_at "$dark_en_x" "$theme_y"
wait_for "themeMode 2" stored themeMode 2
dark_drawn() { shot "$work/dark.png" && [ "$(pixel "$work/dark.png" $((WIDTH - 20)) $((HEIGHT - 20)))" = 1E2126 ]; }
wait_for "the dark canvas" dark_drawn
shoot_sections dark en

# --- Everyone for 10 minutes (Network).
click_at "$tab_x" "$(tab_y 1)"
click_at "$window_chip_x" "$window_chip_y"
wait_for "visiblePairedOnly" stored visiblePairedOnly true
sleep 0.4
shot "$work/window.png"
cp "$work/window.png" "$artifacts/settings-network-window-dark-en.png"
click_at "$tab_x" "$(tab_y 0)"

# --- German, dark then light.
click_at "$german_en_x" "$language_y"
wait_for "language de" stored language '\"de\"'
shoot_sections dark de
click_at "$light_de_x" "$theme_y"
wait_for "themeMode 1" stored themeMode 1
sleep 0.5
shoot_sections light de

echo "1 passed, 0 failed"
