#!/usr/bin/env bash
# Pairing requests answered in the running App, across network namespaces and under Xvfb with openbox:
# - the App runs in host a; the test peer in host b puts it into its table and asks to pair; the request dialog shows
#   b's name and the code b prints; xdotool clicks Accept; b's pair ends with that code and both list each other;
# - a second peer (host c, its own address: a second request from one address within 10 s is refused) asks and is
#   then killed: the dialog closes with the withdrawn notice.
# Screenshots of each dialog state are kept in the artifact folder.
#
#   app_pairing_netns.sh <tavelo-transfer> <libtavelo_transfer_core.so> <tavelo-test-peer> <artifact folder>
set -euo pipefail

exe=$1
core=$2
PEER=$3
artifacts=$4

# shellcheck source=netns_lib.sh
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
# shellcheck source=../host/xvfb_lib.sh
. "$(dirname "$0")/../host/xvfb_lib.sh"
netns_setup
# The peers, then the App and the display. (xvfb_lib's own cleanup waits for every child, the namespace watcher
# among them, which waits for this script.)
end_all() {
    netns_cleanup
    local pid
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap end_all EXIT

stage_port=53317 stage_program "$exe" "$core" "$artifacts"
echo "has_completed_onboarding=true" >>"$ini"

netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
netns_host c 10.77.0.3/24
C=ccccccccccccccc3

start_display_with_openbox
# The program in host a; its window on the shared display (the X socket is a path, reachable from there).
: >"$work/app.log"
ip netns exec "${NETNS_TAG}a" "$work/bin/tavelo-transfer" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
wait_for "the main window" find_window
mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
wait_for "the window on screen" mapped
wait_for "the shell" routed /

# The middle of the lowest run of strongly coloured pixels along a line of a screenshot: the filled Accept button
# (the dimmed window behind the dialog and the dialog's own surface are grey).
coloured_run() {  # <png> <crop geometry> <x|y>
    convert "$1" -crop "$2" +repage txt:- | awk -v axis="$3" -F'[,: ()]+' '
        NR > 1 {
            pos = (axis == "y") ? $2 : $1
            r = $3; g = $4; b = $5
            max = r; if (g > max) max = g; if (b > max) max = b
            min = r; if (g < min) min = g; if (b < min) min = b
            if (max - min > 60) { if (last != "" && pos != last + 1) { first = pos } ; if (first == "") first = pos; last = pos }
        }
        END { if (last == "") exit 1; print int((first + last) / 2) }'
}
click_accept() {
    local png=$1 x y
    geometry
    # Accept is the right-most button of the footer: 20 px in from the 440 px dialog's right edge.
    x=$((WIDTH / 2 + 220 - 34))
    y=$(coloured_run "$png" "1x${HEIGHT}+${x}+0" y) || fail "no Accept button in $png"
    x=$(coloured_run "$png" "${WIDTH}x1+0+${y}" x) || fail "no Accept button row in $png"
    xdotool mousemove $((X + x)) $((Y + y)) sleep 0.05 click 1
}
undimmed() { shot "$work/now.png" && [ "$(pixel "$work/now.png" 20 300)" = F0F1F3 ]; }

# The App's device id as it stored it; the peers put the App into their tables (the App runs no discovery until its
# ring page opens).
app_id() { sed -n 's/^device_id=//p' "$ini" | tr -d '"\\'; }
has_id() { [ -n "$(app_id)" ]; }
wait_for "the App's device id" has_id
APP=$(app_id)

# --- b asks: the dialog shows its name and the code b prints; Accept pairs both.
netns_peer b $B --commands
netns_ask b "add-device $APP 10.77.0.1 53317" >/dev/null
netns_cmd b "pair $APP"
netns_wait_for b "^pair-code $APP " 30 || netns_fail "b's request did not leave"
code=$(grep -E "^pair-code $APP " "$NETNS_DIR/b.log" | awk '{print $3}')
shown() { grep -qF "[Pairing] request dialog for host b ($B), code $code" "$work/app.log"; }
wait_for "the request dialog of host b with code $code" shown
sleep 1 # the dialog's opening transition
shot "$work/request.png"
cp "$work/request.png" "$artifacts/pairing-request-dialog.png"
undimmed && fail "no modal dialog over the window"
click_accept "$work/request.png"
answered() { grep -qE "^(ok|error) pair" "$NETNS_DIR/b.log"; }
wait_for "b's pair to end" answered
grep -qx "ok pair $code" "$NETNS_DIR/b.log" || netns_fail "b's pair did not end with the shown code $code"
[ "$(netns_ask b paired)" = "$APP" ] || netns_fail "b does not list the App as paired"
grep -qF "pair_confirm from $B: paired" "$work/app.log" || fail "the App did not store b as paired"
wait_for "the dialog to close" undimmed
shot "$work/paired.png"
cp "$work/paired.png" "$artifacts/pairing-request-accepted.png"

# --- c asks and goes away: the dialog closes with the withdrawn notice.
netns_peer c $C --commands
netns_ask c "add-device $APP 10.77.0.1 53317" >/dev/null
netns_cmd c "pair $APP"
shown_c() { grep -qF "[Pairing] request dialog for host c ($C)" "$work/app.log"; }
wait_for "the request dialog of host c" shown_c
sleep 1
shot "$work/request-c.png"
cp "$work/request-c.png" "$artifacts/pairing-request-dialog-second.png"
kill "${NETNS_PIDS[-1]}"
went() { grep -qF "the connection of the pair_request from $C went away" "$work/app.log"; }
wait_for "the App to see c's connection go" went
wait_for "the withdrawn dialog to close" undimmed
sleep 0.3
shot "$work/withdrawn.png"
cp "$work/withdrawn.png" "$artifacts/pairing-request-withdrawn.png"
echo "PASS app pairing $code"
