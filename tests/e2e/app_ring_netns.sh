#!/usr/bin/env bash
# The real App on its device ring, in network namespace a, with the test peer in b.
#   app_ring_netns.sh <tavelo-transfer> <libtavelo_transfer_core.so> <tavelo-test-peer> <artifact folder> <case>
# Cases:
#   subnet: a and b on one subnet; b appears as an unpaired device at the top of the ring while the scan counts
#           down, with "1 device" in the toolbar.
#   address: host routes only (no broadcast leaves a or b); add by address finds and selects b, and an address where
#           nothing answers shows both error lines.
set -euo pipefail
APP=$1
CORE=$2
PEER=$3
ARTIFACTS=$4
CASE=$5
. "$(dirname "$0")/netns_lib.sh"
. "$(dirname "$0")/app_lib.sh"
netns_require_root
app_require_tools
netns_setup
app_stage "$APP" "$CORE" "$ARTIFACTS"
app_start_display

case "$CASE" in
subnet)
    netns_host a 10.77.0.1/24
    netns_host b 10.77.0.2/24
    netns_peer b $B --discover
    app_launch a
    app_wait "the scan's countdown" app_text_matches statusLabel '^Scanning, 1?[0-9] s$'
    app_wait "b on the ring" app_has "deviceNode-$B"
    app_wait_text ringCount "1 device"
    app_text_matches statusLabel '^Scanning, 1?[0-9] s$' || netns_fail "the scan ended before b was found"
    # The one device stands at the top of the orbit: 0.42 · min(w, h) above the canvas's centre.
    IFS=$'\t' read -r _ cx cy cw ch _ <<<"$(app_line ringCanvas)"
    IFS=$'\t' read -r _ nx ny _ <<<"$(app_line "deviceNode-$B")"
    side=$((cw < ch ? cw : ch))
    want_x=$((cx + cw / 2 - 60))
    want_y=$((cy + ch / 2 - side * 42 / 100 - 40))
    [ "$nx" -ge $((want_x - 2)) ] && [ "$nx" -le $((want_x + 2)) ] && [ "$ny" -ge $((want_y - 2)) ] &&
        [ "$ny" -le $((want_y + 2)) ] || netns_fail "b's node is at $nx,$ny, expected $want_x,$want_y"
    app_shot app-ring-subnet
    ;;
address)
    netns_host a 10.77.0.1/32 "10.77.0.2/32" "10.77.0.9/32"
    netns_host b 10.77.0.2/32 "10.77.0.1/32"
    netns_peer b $B --discover
    app_launch a
    app_wait "the scan's countdown" app_text_matches statusLabel '^Scanning'
    sleep 2
    [ -z "$(app_line "deviceNode-$B")" ] || netns_fail "b was found without its address"
    app_click ringAddByAddress
    app_wait "the dialog" app_shown addByAddressField
    app_type 10.77.0.2
    app_wait "b selected" app_text_is ringPanelName "host b"
    app_wait "b on the ring" app_has "deviceNode-$B"
    app_shot app-ring-added
    app_click ringAddByAddress
    app_wait "the dialog" app_shown addByAddressField
    app_type 10.77.0.9
    app_wait "both error lines" app_text_matches addByAddressError \
        '^No Tavelo Transfer answered at 10\.77\.0\.9\..*\\n10\.77\.0\.9 is on another network than this device'
    app_shot app-ring-no-answer
    ;;
*)
    echo "unknown case $CASE"
    exit 2
    ;;
esac
echo "1 passed, 0 failed"
