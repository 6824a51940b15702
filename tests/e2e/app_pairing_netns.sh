#!/usr/bin/env bash
# Pairing requests answered in the running App, across network namespaces and under Xvfb with openbox:
# - the App runs in host a; the test peer in host b puts it into its table and asks to pair; the request dialog shows
#   b's name and the code b prints; xdotool clicks Accept; b's pair ends with that code and both list each other;
# - a second peer (host c, its own address: a second request from one address within 10 s is refused) asks while the
#   window is minimised: the window comes back (WM_STATE Normal, on top) with c's dialog; c is then killed: the
#   dialog closes with the withdrawn notice.
# Screenshots of each dialog state are kept in the artifact folder.
#
#   app_pairing_netns.sh <tavelo-transfer> <libtavelo_transfer_core.so> <tavelo-test-peer> <artifact folder>
set -euo pipefail

exe=$1
core=$2
PEER=$3
artifacts=$4

# shellcheck source=app_lib.sh
. "$(dirname "$0")/app_lib.sh"
app_stage

netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
netns_host c 10.77.0.3/24
C=ccccccccccccccc3

# The program in host a; its window on the shared display (the X socket is a path, reachable from there).
app_launch a 10.77.0.1
undimmed() { shot "$work/now.png" && [ "$(pixel "$work/now.png" 20 300)" = F0F1F3 ]; }

# The App's device id as it stored it; the peers put the App into their tables themselves (they run no discovery).
has_id() { [ -n "$(app_id)" ]; }
wait_for "the App's device id" has_id
APP=$(app_id)

# --- b asks: the dialog shows its name and the code b prints; Accept pairs both.
netns_peer b $B --commands
netns_ask b "add-device $APP 10.77.0.1 53317" >/dev/null
netns_cmd b "pair $APP"
netns_wait_for b "^pair-code $APP " 30 || netns_fail "b's request did not leave"
code=$(grep -E "^pair-code $APP " "$NETNS_DIR/b.log" | awk '{print $3}')
dialog_of_b() { grep -qF "[Pairing] request dialog for host b ($B), code $code" "$work/app.log"; }
wait_for "the request dialog of host b with code $code" dialog_of_b
sleep 1 # the dialog's opening transition
shot "$work/request.png"
cp "$work/request.png" "$artifacts/pairing-request-dialog.png"
undimmed && fail "no modal dialog over the window"
click_item pairingAccept
answered() { grep -qE "^(ok|error) pair" "$NETNS_DIR/b.log"; }
wait_for "b's pair to end" answered
grep -qx "ok pair $code" "$NETNS_DIR/b.log" || netns_fail "b's pair did not end with the shown code $code"
[ "$(netns_ask b paired)" = "$APP" ] || netns_fail "b does not list the App as paired"
grep -qF "pair_confirm from $B: paired" "$work/app.log" || fail "the App did not store b as paired"
wait_for "the dialog to close" undimmed
shot "$work/paired.png"
cp "$work/paired.png" "$artifacts/pairing-request-accepted.png"

# --- c asks while the window is minimised: the window comes back with the request; then c goes away: the dialog
# closes with the withdrawn notice.
netns_peer c $C --commands
netns_ask c "add-device $APP 10.77.0.1 53317" >/dev/null
wm_state() { xprop -id "$wid" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
iconic() { [ "$(wm_state)" = Iconic ]; }
# The App has seen the minimise once its background's drift stops (the same window-state change it asks about).
drift_stops() { grep -c '\[SectionBackground\] drift stopped' "$work/app.log" || true; }
stops=$(drift_stops)
xdotool windowminimize --sync "$wid"
wait_for "the minimised window" iconic
seen_minimised() { [ "$(drift_stops)" -gt "$stops" ]; }
wait_for "the App to see itself minimised" seen_minimised
netns_cmd c "pair $APP"
shown_c() { grep -qF "[Pairing] request dialog for host c ($C)" "$work/app.log"; }
wait_for "the request dialog of host c" shown_c
restored_in_front() {
    [ "$(wm_state)" = Normal ] &&
        [ "$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')" = "$(printf '0x%x' "$wid")" ]
}
wait_for "the window restored for c's request" restored_in_front
grep -qF '[Window] brought forward: restored from minimised' "$work/app.log" || fail "the log does not name the restore"
sleep 1
undimmed && fail "c's request dialog is not over the restored window"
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
