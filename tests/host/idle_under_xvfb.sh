#!/usr/bin/env bash
# A still window draws nothing: the real program under Xvfb with openbox, its frames counted from Qt's own
# "frame rendered" lines of the render loop.
# - with TAVELO_REDUCED_MOTION=1, on the ring (its scan stopped) and on every other section, once the page has
#   settled (a quiet second), the next 2 s draw no frame at all;
# - with the drift on, a settled page draws at most 16 frames a second (the drift re-poses about 15 times a second,
#   nothing else moves).
# Screenshots of the still ring and the drifting settings are kept in the artifact folder.
#
#   idle_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <assets/backgrounds> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
backgrounds=$3
artifacts=$4

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
# shellcheck source=xvfb_app_lib.sh
source "$(dirname "$0")/xvfb_app_lib.sh"

stage_program "$exe" "$fake_core" "$artifacts"
mkdir -p "$work/share/tavelo-transfer/assets/backgrounds"
cp "$backgrounds"/*.svg "$work/share/tavelo-transfer/assets/backgrounds/"
echo 'has_completed_onboarding=true' >>"$ini"
mkdir -p "$work/empty-home"
export HOME="$work/empty-home" TAVELO_UI_PROBE="$work/probe.tsv"
export QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true"

private_network
start_display_with_openbox

frames() { grep -c 'rendered' "$work/app.log" || true; }
# Frames drawn over the given seconds.
frames_in() {  # <seconds>
    local before
    before=$(frames)
    sleep "$1"
    echo $(($(frames) - before))
}
# The page has settled: a whole second went by without a frame.
settled() { [ "$(frames_in 1)" = 0 ]; }
# Settles, then expects no frame in the next 2 s. The pointer leaves the window first: a tooltip under it is a change.
still() {  # <what>
    local drawn
    xdotool mousemove 0 0
    wait_for "$1 to settle" settled
    drawn=$(frames_in 2)
    [ "$drawn" = 0 ] || fail "$1 drew $drawn frames in 2 s with nothing changing"
}
names=(ring explorer transfers sharing clipboard settings)

# --- reduced motion: every page still.
export TAVELO_REDUCED_MOTION=1
launch
wait_for "the ring route" routed "/"
wait_for "the splash to close" only_main_window
# The ring's sweep runs while it scans: Stop ends the scan.
wait_for "the scan" text_matches statusLabel '^Scanning'
stop_scan() { text_matches statusLabel '^Scanning' && try_click_item ringScan; ! text_matches statusLabel '^Scanning'; }
wait_for "the scan to stop" stop_scan
# This computer's panel fills in its address once the LAN side has one (0.0.0.0 until then): a change, not idleness.
addressed() {
    row_value rowAddress | grep -vxF 0.0.0.0 | grep -qE '^[0-9]+(\.[0-9]+){3}$' && row_value rowPort | grep -qE '^[0-9]+$'
}
wait_for "this computer's address" addressed
still "the ring"
shot "$work/still-ring.png"
cp "$work/still-ring.png" "$artifacts/idle-still-ring.png"
for i in 1 2 3 4 5; do
    open_section "$i"
    still "the ${names[$i]} page"
done
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

# --- the drift: at most 16 frames a second on a page where nothing else moves.
unset TAVELO_REDUCED_MOTION
launch
wait_for "the shell" routed "/"
wait_for "the splash to close" only_main_window
open_section 5
wait_for "the drift to start" grep -q '\[SectionBackground\] drift started' "$work/app.log"
# The cross-fade from the ring's artwork draws every frame while it runs; then only the drift's poses remain.
drifting() { [ "$(frames_in 1)" -le 16 ]; }
xdotool mousemove 0 0
wait_for "the cross-fade to end" drifting
drawn=$(frames_in 3)
[ "$drawn" -le 48 ] || fail "the drifting settings page drew $drawn frames in 3 s (at most 48)"
[ "$drawn" -gt 0 ] || fail "the drift drew no frame in 3 s"
shot "$work/drifting-settings.png"
cp "$work/drifting-settings.png" "$artifacts/idle-drifting-settings.png"
echo "drift: $drawn frames in 3 s"

echo "1 passed, 0 failed"
