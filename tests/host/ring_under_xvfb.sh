#!/usr/bin/env bash
# The device ring page of the real program under Xvfb with a window manager (openbox), driven with xdotool and
# read through the program's probe of named items (TAVELO_UI_PROBE):
# - the App opens on the ring: scanning with its countdown, this computer in the middle with its panel;
# - Stop ends the scan; "Grid" shows the grid; a wheel notch over the canvas zooms to 120 %, the zoom button resets;
# - add by address refuses "my_pc" with the invalid-address text;
# - relaunched dark: the dark chrome and canvas tones; screenshots of both themes.
# The program runs in a network of its own (as root), so that other programs of the test run never show up on its ring.
# Screenshots are kept in the artifact folder.
#
#   ring_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
# shellcheck source=xvfb_app_lib.sh
source "$(dirname "$0")/xvfb_app_lib.sh"

stage_program "$exe" "$fake_core" "$artifacts"
echo 'has_completed_onboarding=true' >>"$ini"
export TAVELO_UI_PROBE="$work/probe.tsv"

private_network
start_display_with_openbox

# --- the App opens on the ring, scanning.
launch
wait_for "the ring route" routed "/"
wait_for "the scan's countdown" text_matches statusLabel '^Scanning, 1?[0-9] s$'
wait_for "this computer's name" text_is localName Studio
wait_for "this computer's panel" shown_text_is localPanelName Studio
wait_for "the device count" text_is ringCount "0 devices"
wait_for "the splash to close" only_main_window
sleep 0.5
shot "$work/light-scanning.png"
cp "$work/light-scanning.png" "$artifacts/ring-app-light-scanning.png"

# --- Stop, the grid, a wheel notch, the zoom button.
click_item ringScan
wait_for "the scan to stop" text_matches statusLabel '^(Visible|Stopped|Paired devices only)$'
wait_for "the empty ring" text_is emptyTitle "No devices nearby"
click_item ringGridCheck
wait_for "the grid" shown ringGrid
read -r cx cy cw ch < <(probe_line ringCanvas | cut -f2-5 | tr '\t' ' ')
geometry
xdotool mousemove $((X + cx + cw / 4)) $((Y + cy + ch / 4)) sleep 0.1 click 4
wait_for "the zoom label" text_is ringZoom "120 %"
shot "$work/light-zoomed.png"
cp "$work/light-zoomed.png" "$artifacts/ring-app-light-grid-zoomed.png"
click_item ringZoom
wait_for "the zoom reset" hidden ringZoom

# --- add by address: an invalid name is refused without a search.
click_item ringAddByAddress
wait_for "the dialog" shown addByAddressField
sleep 0.3
xdotool type --delay 20 "my_pc"
xdotool key Return
wait_for "the invalid-address text" text_is addByAddressError \
    "Type an IPv4 address, such as 192.168.1.20, or a host name"
shot "$work/light-dialog.png"
cp "$work/light-dialog.png" "$artifacts/ring-app-light-add-by-address.png"
xdotool key Escape
wait_for "the dialog to close" not_shown addByAddressField

# --- relaunch dark.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
rm -f "$TAVELO_UI_PROBE"
sed -i -e 's/^themeMode=.*/themeMode=2/' "$ini"
launch
wait_for "the ring route" routed "/"
wait_for "the scan's countdown" text_matches statusLabel '^Scanning, 1?[0-9] s$'
wait_for "the splash to close" only_main_window
geometry
xdotool mousemove $((X + 5)) $((Y + HEIGHT - 5))
# Drawn dark: the sidebar (its top and its middle) in the dark chrome, the ring's canvas in the dark canvas tone.
read -r cx cy cw ch < <(probe_line ringCanvas | cut -f2-5 | tr '\t' ' ')
dark_drawn() {
    shot "$work/dark.png" && [ "$(pixel "$work/dark.png" 20 4)" = 191B1F ] &&
        [ "$(pixel "$work/dark.png" 20 300)" = 191B1F ] && [ "$(pixel "$work/dark.png" $((cx + 4)) $((cy + ch - 4)))" = 1E2126 ]
}
wait_for "the dark chrome and canvas" dark_drawn
cp "$work/dark.png" "$artifacts/ring-app-dark-scanning.png"

echo "1 passed, 0 failed"
