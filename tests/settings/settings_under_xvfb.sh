#!/usr/bin/env bash
# The settings page of the real program under Xvfb with a window manager (openbox), driven with xdotool:
# - Settings from the sidebar: the General section at "/settings";
# - every section, light and dark, in English and German, screenshotted once it shows the theme's chrome and canvas;
# - "Dark": the settings file holds themeMode 2 and the canvas turns #1E2126;
# - a device name and Enter: the settings file holds it;
# - "Everyone for 10 minutes": the settings file holds visiblePairedOnly true; screenshot with the end time.
# Screenshots are kept in the artifact folder.
#
#   settings_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"

stage_program "$exe" "$fake_core" "$artifacts"
echo "has_completed_onboarding=true" >>"$ini"

# shellcheck source=../host/xvfb_app_lib.sh
source "$(dirname "$0")/../host/xvfb_app_lib.sh"
export TAVELO_UI_PROBE="$work/probe.tsv"
start_program

# The sub-navigation's tabs: from y = 12, 38 px apart, right of the sidebar (236 px and its divider).
tab_x=340
tab_y() { echo $((12 + $1 * 38 + 18)); }
# Controls of General and Network (client coordinates in a 1000 x 700 window; DejaVu Sans).
name_x=657 name_y=133
theme_y=321 dark_en_x=716 light_de_x=629
language_y=404 german_en_x=620
window_chip_x=846 window_chip_y=152
sections=(general network security devices about)
# The theme's tones (the sidebar's chrome at its top and middle, the canvas) that every screenshot of a theme is
# checked against.
declare -A chrome_tone=([light]=F0F1F3 [dark]=191B1F) canvas_tone=([light]=F7F8FA [dark]=1E2126)
themed_shot() {  # <png> <theme>: a screenshot once it shows the theme's chrome and canvas
    drawn() {
        shot "$1" && [ "$(pixel "$1" 20 4)" = "${chrome_tone[$2]}" ] && [ "$(pixel "$1" 20 300)" = "${chrome_tone[$2]}" ] &&
            [ "$(pixel "$1" $((WIDTH - 20)) $((HEIGHT - 20)))" = "${canvas_tone[$2]}" ]
    }
    wait_for "the $2 tones in $(basename "$1")" drawn "$@"
}
# Every section in the current theme and language, kept as settings-<section>-<theme>-<language>.png: each tab's
# section shown (the program's probe of named items), then a screenshot in the theme's tones.
shoot_sections() {
    local i
    for i in 0 1 2 3 4; do
        click_at "$tab_x" "$(tab_y $i)"
        wait_for "the ${sections[$i]} section" shown "${sections[$i]}Section"
        themed_shot "$work/s.png" "$1"
        cp "$work/s.png" "$artifacts/settings-${sections[$i]}-$1-$2.png"
    done
    # The rest of General, scrolled down.
    click_at "$tab_x" "$(tab_y 0)"
    geometry
    xdotool mousemove $((X + 700)) $((Y + 400)) click --repeat 10 --delay 30 5
    sleep 0.5
    themed_shot "$work/s.png" "$1"
    cp "$work/s.png" "$artifacts/settings-general-end-$1-$2.png"
    xdotool click --repeat 10 --delay 30 4
    sleep 0.3
    # The rest of About: the update card of a copy without an update address.
    click_at "$tab_x" "$(tab_y 4)"
    xdotool mousemove $((X + 700)) $((Y + 400)) click --repeat 6 --delay 30 5
    sleep 0.5
    shot "$work/s.png"
    cp "$work/s.png" "$artifacts/settings-about-updates-$1-$2.png"
    xdotool click --repeat 6 --delay 30 4
    click_at "$tab_x" "$(tab_y 0)"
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

# No update address in the settings file: nothing checked, no update error anywhere.
grep -q '\[AppUpdate\] info: no update address: no checks' "$work/app.log" || fail "the missing update address was not told"
if grep -iE '\[(App)?Update\] error|checking for updates|update check|tavelo\.invalid' "$work/app.log"; then
    fail "an update check ran or failed without an update address"
fi

echo "1 passed, 0 failed"
