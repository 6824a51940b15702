#!/usr/bin/env bash
# The settings page of the real program under Xvfb with a window manager (openbox), driven with xdotool:
# - Settings from the sidebar: the General section at "/settings";
# - every section, light and dark, in English and German, screenshotted once it shows the theme's chrome and canvas;
# - "Dark": the settings file holds themeMode 2 and the canvas turns #1E2126;
# - a device name and Enter: the settings file holds it;
# - "Everyone for 10 minutes": the settings file holds visiblePairedOnly true; screenshot with the end time.
# - the download folder's dialog starts in Downloads (never the working directory), a folder chosen there is the
#   download folder and the next dialog starts in it; the share-by-link file dialog starts in the home folder; in
#   the dark theme the folder dialog's title, path bar and buttons' bar are dark with light text (pixels).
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
# Folders the dialogs can be told apart by (they are read by their count of rows): a home of our own with one folder
# in Downloads and three in that one, and a working directory of five folders, where no dialog may start.
export HOME="$work/home"
mkdir -p "$HOME/Downloads/picked/one" "$HOME/Downloads/picked/two" "$HOME/Downloads/picked/three"
mkdir -p "$work/cwd/a" "$work/cwd/b" "$work/cwd/c" "$work/cwd/d" "$work/cwd/e"
cd "$work/cwd"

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

# --- The file dialog at the start, on the ring with this computer's panel.
wait_for "the shell" routed /
wait_for "the splash to close" only_main_window
# The launch splash has faded once the sidebar's chrome shows.
shell_drawn() { shot "$work/s.png" && [ "$(pixel "$work/s.png" 20 4)" = "${chrome_tone[light]}" ]; }
wait_for "the shell drawn" shell_drawn
# Visible rows of Qt Quick's file or folder dialog (the list shows up to six of them).
dialog_rows() { awk -F'\t' -v p="^$1DialogDelegate[0-9]+$" '$1 ~ p && $6 == 1 { n++ } END { print n + 0 }' "$TAVELO_UI_PROBE"; }
rows_are() { [ "$(dialog_rows "$1")" = "$2" ]; }
open_download_dialog() {
    click_item changeDownloadDir
    wait_for "the folder dialog" shown_text_is dialogTitleBarLabel "Select download directory"
}
close_dialog() {
    xdotool key --window "$wid" Escape
    wait_for "the dialog to close" not_shown dialogTitleBarLabel
}
# "Share files by link" (no portal on this session): the home folder, not the working directory.
wait_for "this computer's panel" shown shareByLinkButton
click_item shareByLinkButton
wait_for "the file dialog" shown_text_is dialogTitleBarLabel "Share files by link"
home_entries=$(find "$HOME" -mindepth 1 -maxdepth 1 -not -name '.*' | wc -l)
[ "$home_entries" -ne 5 ] || fail "the home folder looks like the working directory"
wait_for "the file dialog in the home folder ($home_entries entries)" rows_are file "$home_entries"
sleep 0.3
shot "$work/f.png"
cp "$work/f.png" "$artifacts/ring-share-files-dialog-light.png"
close_dialog

# --- Settings from the sidebar (pinned at the bottom).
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

# --- The dialogs' start folders (light).
open_download_dialog
wait_for "the dialog in Downloads (one folder)" rows_are folder 1
sleep 0.3
shot "$work/d.png"
cp "$work/d.png" "$artifacts/settings-download-dialog-light.png"
# "picked" chosen: the first row, then Open (left of Cancel, at the right of the buttons' bar under the list).
click_item folderDialogDelegate0
read -r lx ly lw lh < <(probe_visible_line folderDialogListView | cut -f2-5 | tr '\t' ' ')
click_at $((lx + lw - 113)) $((ly + lh + 22))
wait_for "the chosen download folder" stored downloadDir "\\\"$HOME/Downloads/picked\\\""
wait_for "the dialog to close" not_shown dialogTitleBarLabel
open_download_dialog
wait_for "the dialog in the chosen folder (three folders)" rows_are folder 3
close_dialog

# --- Dark.
click_at "$dark_en_x" "$theme_y"
wait_for "themeMode 2" stored themeMode 2
dark_drawn() { shot "$work/dark.png" && [ "$(pixel "$work/dark.png" $((WIDTH - 20)) $((HEIGHT - 20)))" = 1E2126 ]; }
wait_for "the dark canvas" dark_drawn
shoot_sections dark en

# --- The folder dialog in the dark theme: its title, path bar and buttons' bar on the dark dialog surface, the title
# in light text.
luma() { convert "$1" -crop "${4:-1}x${5:-1}+$2+$3" -colorspace Gray -format "%[fx:round(100*maxima)]" info:; }
dark_at() { [ "$(luma "$work/dd.png" "$1" "$2")" -lt 30 ]; }
open_download_dialog
wait_for "the dialog in the chosen folder" rows_are folder 3
read -r tx ty tw th < <(probe_visible_line dialogTitleBarLabel | cut -f2-5 | tr '\t' ' ')
read -r lx ly lw lh < <(probe_visible_line folderDialogListView | cut -f2-5 | tr '\t' ' ')
dark_dialog() { shot "$work/dd.png" && dark_at $((tx + 4)) $((ty + th / 2)); }
wait_for "the dark dialog surface" dark_dialog
cp "$work/dd.png" "$artifacts/settings-download-dialog-dark.png"
[ "$(luma "$work/dd.png" "$tx" "$ty" "$tw" "$th")" -gt 75 ] || fail "the dark dialog's title is not light"
dark_at $((tx + tw - 12)) $((ty + th + 12 + 15)) || fail "the dark dialog's path bar is light"
dark_at $((lx + 6)) $((ly + lh + 22)) || fail "the dark dialog's buttons' bar is light"
close_dialog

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
