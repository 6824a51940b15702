#!/usr/bin/env bash
# The ring page of the running App finding a real peer, across network namespaces and under Xvfb with openbox:
# - one subnet (a 10.77.0.1/24, b 10.77.0.2/24): the App in a finds the test peer in b while it scans; b's node
#   stands where the ring's geometry puts the only device (straight above the centre, on the orbit of 0.42 of the
#   canvas's shorter side), drawn dashed (not paired); the toolbar reads "Scanning, <n> s" and "1 device";
# - /32 addresses with host routes only (c 10.77.0.1/32, d 10.77.0.2/32: no broadcast leaves either): the App in c
#   finds nothing by itself; add by address 10.77.0.2 finds d and selects it (its panel opens); 10.77.0.9, where
#   nothing answers, shows the no-answer line and the other-network line.
# Screenshots are kept in the artifact folder.
#
#   app_ring_netns.sh <tavelo-transfer> <libtavelo_transfer_core.so> <tavelo-test-peer> <artifact folder>
set -euo pipefail

exe=$1
core=$2
PEER=$3
artifacts=$4

# shellcheck source=app_lib.sh
. "$(dirname "$0")/app_lib.sh"
app_stage

# --- one subnet: b appears on the ring while the App scans.
step "one subnet: b appears on the ring while the App scans."
netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
netns_peer b $B --discover
app_launch a 10.77.0.1
wait_for "b's node" shown "deviceNode-$B"
wait_for "the device count" shown_text_is ringCount "1 device"
# The first scan (15 s) may have ended on a loaded machine: then a new one.
if ! text_matches statusLabel '^Scanning, [0-9]+ s$'; then
    click_item ringScan
fi
wait_for "the scan's countdown" text_matches statusLabel '^Scanning, [0-9]+ s$'
# Where the geometry puts the only device: the node box's point (60, 40) on the orbit straight above the centre.
read -r cx cy cw ch < <(probe_line ringCanvas | cut -f2-5 | tr '\t' ' ')
read -r nx ny nw nh < <(probe_line "deviceNode-$B" | cut -f2-5 | tr '\t' ' ')
awk -v cx="$cx" -v cy="$cy" -v cw="$cw" -v ch="$ch" -v nx="$nx" -v ny="$ny" -v nw="$nw" -v nh="$nh" 'BEGIN {
    d = cw < ch ? cw : ch
    px = cx + cw / 2; py = cy + ch / 2 - 0.42 * d
    ok = (nx + 60 - px) ^ 2 <= 4 && (ny + 40 - py) ^ 2 <= 4 && nw == 120 && nh == 110
    exit !ok }' || fail "b's node at $nx,$ny (${nw}x$nh), not where the geometry puts it in the canvas $cx,$cy ${cw}x$ch"
# The pointer away from the node (a hovered node is washed), then the picture.
geometry
xdotool mousemove $((X + 5)) $((Y + HEIGHT - 5))
sleep 0.3
keep ring-netns-found
share=$(dash_share "$artifacts/ring-netns-found.png" $((nx + 60)) $((ny + 40)))
[ "$share" -ge 30 ] && [ "$share" -le 100 ] || fail "b's node is not dashed ($share of 120 arcs drawn)"
# The label under the node names b.
some_text_is deviceNodeName "host b" || fail "no label 'host b' under b's node"

# --- /32 host routes only: add by address.
step "/32 host routes only: add by address."
app_stop
kill "${NETNS_PIDS[-1]}"
ip netns del "${NETNS_TAG}a"
ip netns del "${NETNS_TAG}b"
netns_host c 10.77.0.1/32 "10.77.0.2/32" "10.77.0.9/32"
netns_host d 10.77.0.2/32 "10.77.0.1/32"
D=ddddddddddddddd4
netns_peer d $D --discover
app_launch c 10.77.0.1
click_item ringAddByAddress
wait_for "the add-by-address dialog" shown addByAddressField
xdotool type --delay 20 "10.77.0.2"
xdotool key Return
wait_for "d's node" shown "deviceNode-$D"
wait_for "the dialog to close" not_shown addByAddressField
wait_for "d's panel" shown_text_is deviceName "host d"
wait_for "the found notice" some_text_is toastTitle "host d found at 10.77.0.2"
sleep 0.3
keep ring-netns-added-by-address

click_item ringAddByAddress
wait_for "the add-by-address dialog" shown addByAddressField
xdotool type --delay 20 "10.77.0.9"
xdotool key Return
no_answer='No Tavelo Transfer answered at 10.77.0.9. Check that it is open on that device.\n'
no_answer+='10.77.0.9 is on another network than this device (10.77.0.1): a router between the two may block it.'
wait_for "both error lines" shown_text_is addByAddressError "$no_answer"
enabled addByAddressField || fail "the field stays disabled after the look"
keep ring-netns-no-answer
xdotool key Escape
wait_for "the dialog to close" not_shown addByAddressField
step "PASS app ring"
