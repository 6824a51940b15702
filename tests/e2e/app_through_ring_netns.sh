#!/usr/bin/env bash
# A person's road through the ring page of the running App with a real peer, across network namespaces and under
# Xvfb with openbox; the App in host a (10.77.0.1), the test peer in host b (10.77.0.2), accepting pairs and offers:
# 1. a click on b's node, then "Pair device": the waiting dialog shows the code b prints; Confirm is enabled once b
#    accepted; Confirm: the notice "Paired with host b", and b's node is drawn filled (no longer dashed);
# 2. "Send Files": the stand-in file-chooser portal (on a private session bus) answers with a 50 MiB file; the
#    notice "Sending 1 file...", the title bar's chip "Sending · <n>%" (a's link is slowed to 64 Mbit/s, so the send
#    lasts seconds), which opens the transfers page; b's copy has the same SHA-256; the page lists the file;
# 3. b sends a file: the incoming dialog shows b and the file; Accept; a's copy has the same SHA-256;
# 4. "Send Text", a text typed, Send: b prints it, and the App says it was sent;
# 5. both hosts on /32 addresses with host routes only: add by address 10.77.0.2 selects b, whose panel shows
#    "Added by address";
# 6. this computer's panel, "Show My QR Code": zbarimg reads the App's device id and fingerprint from the window;
# 7. SIGTERM while the App sends the 50 MiB file again: it quits through the window's quit (the transfer ended with
#    its record, then the release), with status 0; b's receive ends unfinished.
# Screenshots of every step are kept in the artifact folder.
#
#   app_through_ring_netns.sh <tavelo-transfer> <libtavelo_transfer_core.so> <tavelo-test-peer> <artifact folder>
set -euo pipefail

exe=$1
core=$2
PEER=$3
artifacts=$4

# shellcheck source=app_lib.sh
. "$(dirname "$0")/app_lib.sh"
command -v zbarimg >/dev/null || fail "missing zbarimg (scripts/install-deps.sh installs zbar-tools)"
app_stage
mkdir -p "$work/out"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$work/out/big.bin"
app_start_bus "$work/out/big.bin"

step "the App in a, the test peer in b."
netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
# The App's sends leave at 64 Mbit/s: 50 MiB take about 6.5 s.
ip netns exec "${NETNS_TAG}a" tc qdisc add dev eth0 root tbf rate 64mbit burst 64kb latency 400ms
netns_peer b $B --discover --commands
netns_ask b accept-pairs >/dev/null
netns_ask b accept-offers >/dev/null
netns_ask b watch-transfers >/dev/null
netns_ask b watch-texts >/dev/null
app_launch a 10.77.0.1
APP=$(app_id)
sha() { sha256sum "$1" | cut -d' ' -f1; }
pointer_away() { geometry && xdotool mousemove $((X + 5)) $((Y + HEIGHT - 5)) && sleep 0.3; }

# --- 1. pairing through b's node.
step "1. pairing through b's node."
wait_for "b's node" shown "deviceNode-$B"
click_item "deviceNode-$B"
wait_for "b's panel" shown_text_is deviceName "host b"
wait_for "the pair button" shown pairButton
keep through-1-panel-discovered
click_item pairButton
netns_wait_for b "^pair-request $APP " 30 || fail "b got no pair request"
code=$(grep -E "^pair-request $APP " "$NETNS_DIR/b.log" | awk '{print $3}')
wait_for "the code b printed in the dialog" shown_text_is pairingCodeText "$code"
wait_for "Confirm once b accepted" enabled pairingConfirm
keep through-1-pairing-code
click_item pairingConfirm
wait_for "the paired notice" some_text_is toastTitle "Paired with host b"
wait_for "the send button of a paired device" shown sendFilesButton
[ "$(netns_ask b paired)" = "$APP" ] || fail "b does not list the App as paired"
pointer_away
keep through-1-paired
read -r nx ny < <(probe_line "deviceNode-$B" | cut -f2-3 | tr '\t' ' ')
solid=$(dash_share "$artifacts/through-1-paired.png" $((nx + 60)) $((ny + 40)))
[ "$solid" -le 15 ] || fail "b's node still looks dashed ($solid of 120 arcs drawn)"

# --- 2. Send Files through the portal; the chip; b's copy; the transfers page.
step "2. Send Files through the portal; the chip; b's copy; the transfers page."
click_item sendFilesButton
wait_for "the sending notice" some_text_is toastTitle "Sending 1 file..."
grep -q "multiple=True" "$work/portal.log" || fail "the picker did not ask for several files: $(cat "$work/portal.log")"
wait_for "the chip's percentage" shown_text_matches chipLabel '^Sending · [0-9]+%( · |$)'
keep through-2-sending
# The chip (shown while transfers run) opens the transfers page.
click_item transferChipView
wait_for "the transfers page" routed /transfers
netns_wait_for b "^transfer .* receive completed" 120 || fail "b did not receive the file"
[ "$(sha "$NETNS_DIR/b/dl/big.bin")" = "$(sha "$work/out/big.bin")" ] || fail "b's copy differs"
wait_for "the sent file in the list" some_text_is recordTitle "big.bin"
pointer_away
keep through-2-transfers-page
click_item sidebarItem-deviceRing
wait_for "the ring page again" shown ringCanvas

# --- 3. b sends a file: the incoming dialog, Accept.
step "3. b sends a file: the incoming dialog, Accept."
head -c $((3 * 1024 * 1024)) /dev/urandom >"$NETNS_DIR/b/from-b.bin"
netns_cmd b "send $APP $NETNS_DIR/b/from-b.bin"
wait_for "the incoming dialog" shown_text_is senderName "host b"
wait_for "the offered file" shown acceptButton
some_text_matches transferFileName 'from-b\.bin' || some_text_matches offerSummary '^1 file' ||
    fail "the dialog names no file: $(shown_text offerSummary)"
keep through-3-incoming
click_item acceptButton
same_copy() { [ -f "$APP_DOWNLOADS/from-b.bin" ] && [ "$(sha "$APP_DOWNLOADS/from-b.bin")" = "$(sha "$NETNS_DIR/b/from-b.bin")" ]; }
wait_for "a's copy with the same SHA-256" same_copy
pointer_away
keep through-3-received

# --- 4. Send Text.
step "4. Send Text."
wait_for "b's panel" shown sendTextButton
click_item sendTextButton
wait_for "the send-text dialog" shown sendTextField
click_item sendTextField
xdotool type --delay 20 "Hello from the ring"
wait_for "the typed text in the field" shown_text_is sendTextField "Hello from the ring"
keep through-4-send-text
click_item sendTextSend
# (b names the sender as the App announces itself)
netns_wait_for b "^text-message Studio: Hello from the ring\$" 30 || fail "b did not get the text"
wait_for "the sent notice" some_text_is toastTitle "Text sent to host b"

# --- 5. /32 host routes only: add by address.
step "5. /32 host routes only: add by address."
for h in a:10.77.0.1:10.77.0.2 b:10.77.0.2:10.77.0.1; do
    IFS=: read -r name own other <<<"$h"
    ip -n "${NETNS_TAG}$name" addr flush dev eth0
    ip -n "${NETNS_TAG}$name" addr add "$own/32" dev eth0
    ip -n "${NETNS_TAG}$name" route add "$other/32" dev eth0
done
click_item ringAddByAddress
wait_for "the add-by-address dialog" shown addByAddressField
xdotool type --delay 20 "10.77.0.2"
xdotool key Return
wait_for "the dialog to close" not_shown addByAddressField
wait_for "b's panel" shown_text_is deviceName "host b"
wait_for "the added-by-address row" shown rowManualAddress
added_label() { awk -F'\t' '$1 == "rowManualAddress" && $6 == 1 { f = 1 } f && $1 == "infoLabel" { print $8; exit }' \
    "$TAVELO_UI_PROBE"; }
[ "$(added_label)" = "Added by address" ] || fail "the row reads '$(added_label)'"
[ "$(row_value rowManualAddress)" = "10.77.0.2" ] || fail "the row's address is '$(row_value rowManualAddress)'"
pointer_away
keep through-5-added-by-address

# --- 6. this computer's QR code.
step "6. this computer's QR code."
# A tap on the centre flips whether this computer's panel is wanted and clears the device selection: b's panel closes
# and this computer's shows, unless it was wanted already (the page opened with it), when a second tap brings it.
click_item localDisc
wait_for "b's panel to close" not_shown sendTextButton
shown qrButton || click_item localDisc
wait_for "this computer's panel" shown qrButton
click_item qrButton
wait_for "the QR code" shown qrCode
pointer_away
keep through-6-qr
# The panel shows the start of the fingerprint in groups ("64AA-92F6-..."); the code holds all of it, lower-case.
shown_fingerprint=$(row_value rowFingerprint | tr -cd '0-9A-Fa-f' | tr 'A-F' 'a-f')
[ ${#shown_fingerprint} -ge 16 ] || fail "no fingerprint in this computer's panel: '$(row_value rowFingerprint)'"
payload=$(zbarimg -q --raw "$artifacts/through-6-qr.png") || fail "zbarimg read no QR code"
/usr/bin/python3 - "$payload" "$APP" "$shown_fingerprint" <<'PY' || fail "the QR code's payload: $payload"
import json, re, sys
data = json.loads(sys.argv[1])
assert data["device_id"] == sys.argv[2], data
assert re.fullmatch("[0-9a-f]{64}", data["fingerprint"]), data
assert data["fingerprint"].startswith(sys.argv[3]), data
PY

# --- 7. SIGTERM during a transfer.
step "7. SIGTERM during a transfer."
click_item "deviceNode-$B"
wait_for "b's send button" shown sendFilesButton
click_item sendFilesButton
wait_for "the second send's percentage" shown_text_matches chipLabel '^Sending · [0-9]+%( · |$)'
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "the App ended with status $status after SIGTERM"
for line in "[Quit] SIGTERM received" "[Service] ending the transfers under way" "[Quit] releasing USB devices" \
    "[Quit] exiting"; do
    grep -qF "$line" "$work/app.log" || fail "no \"$line\" after SIGTERM"
done
netns_wait_for b "^transfer .* receive (failed|cancelled)" 30 || fail "b's second receive did not end unfinished"
# The newest record of the App's history is the interrupted send.
/usr/bin/python3 - "$XDG_DATA_HOME/tavelo-transfer/transfer_history.json" <<'PY' || fail "the history after SIGTERM"
import json, sys
newest = json.load(open(sys.argv[1]))[0]
assert newest["direction"] == "send" and newest["state"] == "cancelled", newest
PY
step "PASS app through ring"
