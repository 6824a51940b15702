#!/usr/bin/env bash
# The explorer page of the real App under Xvfb with openbox, across network namespaces, driven with xdotool through
# the App's probe of named items (TAVELO_UI_PROBE):
# - the App runs in host a, the test peer in host b; b asks to pair and the App's dialog is accepted; b shares a
#   folder;
# - "/explorer": the peer is picked in the remote pane and its shared folder opened; both panes (screenshot);
# - "Send to device" on a 1 GiB local file: the upload shows in Operations (screenshot mid-transfer), Cancel ends it
#   as "Cancelled" and the peer keeps no copy under the file's name;
# - a remote row dragged onto the local pane: the file lands in the local folder shown, with the same SHA-256;
# - a folder the App may not read (the App runs without the capabilities that pass over file permissions): the
#   access-denied warning across the page (screenshot); made readable, Retry lists it and the warning goes; locked
#   again, the pane's refresh brings the warning back;
# - dark chosen in Settings while the App runs: back in the explorer, its folders kept, the warning and both panes
#   (screenshots).
# Screenshots are kept in the artifact folder.
#
#   explorer_app_netns.sh <tavelo-transfer> <libtavelo_transfer_core.so> <tavelo-test-peer> <artifact folder>
set -euo pipefail

exe=$1
core=$2
PEER=$3
artifacts=$4

# shellcheck source=../e2e/app_lib.sh
. "$(dirname "$0")/../e2e/app_lib.sh"
command -v setpriv >/dev/null || { echo "SKIP: setpriv (util-linux) is missing"; exit 77; }
app_stage

# The App's home is its local start folder.
files="$work/files"
mkdir -p "$files/Documents" "$files/locked"
printf 'notes of the studio\n' >"$files/notes.txt"
head -c 300000 /dev/urandom >"$files/photo.jpg"
truncate -s 1G "$files/big.bin"
chmod 000 "$files/locked"

netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
share="$NETNS_DIR/b-share"
mkdir -p "$share/Albums"
printf 'the report of host b\n' >"$share/report.txt"
head -c 2000000 /dev/urandom >"$share/scan.pdf"

# A drag with the real pointer, moved in steps (a Qt Quick drag inside the window).
drag_item() {  # <from item> <to item>
    local from to fx fy tx ty i
    from=$(centre_of "$1") || fail "no item $1 on screen"
    to=$(centre_of "$2") || fail "no item $2 on screen"
    fx=${from% *} fy=${from#* } tx=${to% *} ty=${to#* }
    geometry
    xdotool mousemove $((X + fx)) $((Y + fy)) sleep 0.1 mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $((X + fx + (tx - fx) * i / 12)) $((Y + fy + (ty - fy) * i / 12)) sleep 0.05
    done
    xdotool sleep 0.2 mouseup 1
}
# Screenshot once the screen has stopped changing (transitions and fades over).
still_shot() {  # <png>
    settled() {
        shot "$work/now.png"
        [ -f "$work/before.png" ] && [ "$(compare -metric AE "$work/now.png" "$work/before.png" null: 2>&1 || true)" = 0 ] &&
            return 0
        mv "$work/now.png" "$work/before.png"
        sleep 0.2
        return 1
    }
    rm -f "$work/before.png"
    wait_for "a still screen" settled
    cp "$work/now.png" "$1"
}
open_explorer() {
    opened() {
        routed /explorer && return 0
        click_at 100 114  # the sidebar's explorer item
        sleep 0.3
        routed /explorer
    }
    wait_for "the explorer route" opened
    wait_for "the local listing" shown localRow_notes.txt
}
# Picks host b in the remote pane and opens its shared folder.
open_share() {
    wait_for "the device picker" shown devicePicker
    # (the picker's own text is not a `text` property: the choice shows as b's shared folder)
    picked() {
        shown remoteRow_docs && return 0
        shown "deviceOption_$B" || { try_click_item devicePicker; sleep 0.4; }
        try_click_item "deviceOption_$B" || true
        sleep 0.6
        shown remoteRow_docs
    }
    wait_for "host b picked and its shared folder" picked
    opened_share() {
        shown remoteRow_report.txt && return 0
        try_click_item remoteRow_docs 1 2 || true
        sleep 0.5
        shown remoteRow_report.txt
    }
    wait_for "the shared folder's files" opened_share
}
sha() { sha256sum "$1" | cut -d' ' -f1; }

# --- the App in host a; b pairs with it and shares a folder.
# (without the capabilities that pass over file permissions, as a person's own programs run)
APP_WRAPPER=(env HOME="$files" setpriv --bounding-set -dac_override,-dac_read_search)
app_launch a
has_id() { [ -n "$(app_id)" ]; }
wait_for "the App's device id" has_id
APP=$(app_id)
netns_peer b $B --discover --commands
netns_ask b "add-device $APP 10.77.0.1 53317" >/dev/null
netns_cmd b "pair $APP"
wait_for "the pairing request" shown pairingAccept
sleep 1 # the dialog's opening transition
click_item pairingAccept
netns_wait_for b "^(ok|error) pair" 30 || netns_fail "b's pair did not end"
grep -qE "^ok pair [0-9A-F]{4}-" "$NETNS_DIR/b.log" || netns_fail "b's pair failed"
[ "$(netns_answer b "share docs $share")" = "ok share docs" ] || netns_fail "b could not share its folder"

# --- both panes, light.
open_explorer
open_share
still_shot "$artifacts/explorer-app-light-panes.png"

# --- an upload mid-transfer, cancelled.
click_item localRow_big.bin 3
wait_for "the local menu" shown menu_send
click_item menu_send
wait_for "the upload in Operations" shown activeOperations
wait_for "the upload under way" shown_text_matches operationPercent '^[0-9]+%$'
sleep 0.3
shot "$work/mid.png"
shown operationPercent || fail "the 1 GiB upload ended before its screenshot"
cp "$work/mid.png" "$artifacts/explorer-app-light-uploading.png"
click_item cancelButton
wait_for "the cancelled upload" shown_text_is operationStatus Cancelled
[ -e "$share/big.bin" ] && fail "the peer kept a copy of the cancelled upload under its name"

# --- a remote row onto the local pane: a download into the folder shown.
click_item clearDoneButton
# (dragged again only while no download shows: a drop lost as the window takes the pointer)
dropped() {
    shown operationName && return 0
    drag_item remoteRow_report.txt localArea
    sleep 1
    shown operationName
}
wait_for "the drop's download" dropped
wait_for "the dragged file in the local folder" test -f "$files/report.txt"
ended() { ! shown activeOperations; }
wait_for "the download to end" ended
[ "$(sha "$files/report.txt")" = "$(sha "$share/report.txt")" ] || fail "the downloaded file differs"
wait_for "the new local row" shown localRow_report.txt

# --- the access-denied warning: a folder the App may not read.
# (double-clicked again while the warning is not there and the row still is: two clicks far apart on a loaded machine
# are two single clicks)
denied() { shown_text_matches alertMessage '^Access denied to ".*/locked"'; }
opened_locked() {
    denied && return 0
    try_click_item localRow_locked 1 2 || true
    sleep 1
    denied
}
wait_for "the access-denied warning" opened_locked
still_shot "$artifacts/explorer-app-light-denied.png"
# Retry lists the folder again: once it may be read, its file shows and the warning goes.
printf 'kept behind the lock\n' >"$files/locked/inside.txt"
chmod 755 "$files/locked"
click_item retryButton
wait_for "the folder's file after Retry" shown localRow_inside.txt
wait_for "the warning gone after Retry" not_shown errorAlert
# Locked again, the pane's refresh brings the warning back (the dark screenshots below show it).
chmod 000 "$files/locked"
click_item localRefreshButton
wait_for "the warning again after a refresh" shown_text_matches alertMessage '^Access denied'

# --- dark, switched in Settings while the App runs; the explorer keeps its folders: the warning, then both panes.
themed() {
    grep -qx 'themeMode=2' "$ini" && return 0
    if ! routed /settings; then
        click_at 100 $((HEIGHT - 28))
        sleep 0.5
    fi
    local line x y w h
    line=$(probe_visible_line themeOptions)
    if [ -n "$line" ]; then
        IFS=$'\t' read -r _ x y w h _ <<<"$line"
        click_at $((x + w * 5 / 6)) $((y + h / 2))
        sleep 0.5
    fi
    grep -qx 'themeMode=2' "$ini"
}
wait_for "the dark theme chosen in Settings" themed
back_in_explorer() {
    routed_last() { grep -E '\[Router\] location: ' "$work/app.log" | tail -n1 | grep -q '/explorer$'; }
    routed_last && return 0
    click_at 100 114  # the sidebar's explorer item
    sleep 0.5
    routed_last
}
wait_for "the explorer again" back_in_explorer
wait_for "the warning in dark" shown_text_matches alertMessage '^Access denied'
still_shot "$artifacts/explorer-app-dark-denied.png"
up() {
    shown localRow_notes.txt && return 0
    try_click_item upButton || true  # the local pane's Go up comes first
    sleep 0.5
    shown localRow_notes.txt
}
wait_for "the local folder again" up
wait_for "b's files still shown" shown remoteRow_report.txt
still_shot "$artifacts/explorer-app-dark-panes.png"
app_stop
echo "PASS explorer in the App"
