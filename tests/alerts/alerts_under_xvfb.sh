#!/usr/bin/env bash
# The shell's incoming-request alerts under Xvfb with openbox, against python3-dbusmock's notification server on a
# private session bus, while another program's window (xmessage) has the focus:
# - an offer posts the notification (Notify with the alert), activates our window and shows the dialog (light);
# - the sender withdraws it: the dialog closes and the notice "<name> cancelled the transfer." shows;
# - an offer declined because the download folder cannot take it shows an error notice naming the folder;
# - dark: another offer replaces the first notification (replaces_id 1); screenshot;
# - minimised, an offer and then a pairing request each bring the window back (WM_STATE Normal, active, on top);
# - with bringToFrontOnRequest off the notification is posted and the other window keeps the focus;
# - a click on that notification (ActivationToken, then ActionInvoked "default") brings our window forward, from
#   minimised too.
# Screenshots are kept in the artifact folder.
#
#   alerts_under_xvfb.sh <tavelo-alerts-preview> <artifact folder>
set -euo pipefail

preview=$1
artifacts=$2

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"

mkdir -p "$artifacts"
for tool in Xvfb openbox xdotool xprop xwininfo import identify xmessage dbus-daemon gdbus; do
    command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh installs it)"
done
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || fail "missing python3-dbusmock"

bus_pid=
mock_pid=
other_pid=
stop_extras() {
    exec 7>&- 2>/dev/null || true
    for p in "$other_pid" "$mock_pid" "$bus_pid"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null || true
    done
    cp "$work/notify.log" "$work/mock.out" "$artifacts/" 2>/dev/null || true
    cleanup
}
trap stop_extras EXIT

start_display_with_openbox
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# A session bus of our own with the notification server on it.
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
bus_pid=$!
wait_for "the session bus" test -s "$work/bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
/usr/bin/python3 -m dbusmock --template notification_daemon -l "$work/notify.log" >"$work/mock.out" 2>&1 &
mock_pid=$!
# Asked of the bus itself: a call to the name would start an installed notification server in the mock's place.
served() {
    kill -0 "$mock_pid" 2>/dev/null || fail "the mock ended: $(cat "$work/mock.out")"
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}
wait_for "the notification server" served

# The preview, its commands through a pipe (fd 7), its output in app.log.
mkfifo "$work/commands"
"$preview" <"$work/commands" >"$work/app.log" 2>&1 &
app_pid=$!
exec 7>"$work/commands"
find_window() { wid=$(xdotool search --classname tavelo-alerts-preview 2>/dev/null | head -n1) && [ -n "$wid" ]; }
wait_for "the preview's window" find_window
mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
wait_for "the window on screen" mapped
logged() { grep -qF -- "$1" "$work/app.log"; }
wait_for "the alerts to be set up" logged "[IncomingAlert] initialized"
logged "[IncomingAlert] permission granted: true" || fail "the notification server was not found"

send_command() {  # sends one command and waits for its "ok"
    echo "$*" >&7
    wait_for "ok $*" logged "ok $*"
}
active() { printf '%d' "$(xdotool getactivewindow 2>/dev/null || echo 0)"; }
ours_active() { [ "$(active)" = "$(printf '%d' "$wid")" ]; }
notifies() {
    local n
    n=$(grep -c " Notify " "$work/notify.log" 2>/dev/null) || true
    [ "${n:-0}" -ge "$1" ]
}

# Another program's window in front, with the focus.
xmessage -geometry 420x160+40+40 "Another program has the focus" &
other_pid=$!
find_other() { other=$(xdotool search --classname xmessage 2>/dev/null | head -n1) && [ -n "$other" ]; }
wait_for "the other window" find_other
# The other window active, as the window manager and the preview both see it.
answers() { grep -c '^active ' "$work/app.log" || true; }
focus_other() {
    xdotool windowactivate "$other" 2>/dev/null || true
    sleep 0.3
    [ "$(active)" = "$(printf '%d' "$other")" ] || return 1
    local before
    before=$(answers)
    echo "active?" >&7
    for _ in $(seq 20); do
        sleep 0.1
        [ "$(answers)" -gt "$before" ] || continue
        [ "$(grep '^active ' "$work/app.log" | tail -n1)" = "active false" ]
        return
    done
    return 1
}
wait_for "the other window to have the focus" focus_other

# --- an offer: notification, our window forward, the dialog.
send_command offer t1 Laptop 3
wait_for "the first notification" notifies 1
grep -qF '"Tavelo Transfer" 0 "" "Incoming Transfer" "Laptop wants to send 3 files · 1.0 MB"' "$work/notify.log" ||
    fail "Notify carried: $(grep ' Notify ' "$work/notify.log")"
grep -qF 'message-new-instant' "$work/notify.log" || fail "no sound hint"
wait_for "our window to be activated" ours_active
wait_for "the outcome" logged "[IncomingAlert] outcome: notifiedAndRaised"
sleep 0.6
shot "$work/offer-light.png"
cp "$work/offer-light.png" "$artifacts/alerts-offer-light.png"
# The dialog's modal dim darkens the canvas (#F7F8FA) above it (the corner is where the notices show).
[ "$(pixel "$work/offer-light.png" 700 120)" != F7F8FA ] || fail "no modal dialog over the shell"

# --- withdrawn: the dialog goes, the notice comes.
send_command withdraw t1
wait_for "the withdrawal notice" logged "[notice] Laptop cancelled the transfer."
undimmed() { shot "$work/withdrawn-light.png" && [ "$(pixel "$work/withdrawn-light.png" 700 120)" = F7F8FA ]; }
wait_for "the dialog to close" undimmed
sleep 0.3
shot "$work/withdrawn-light.png"
cp "$work/withdrawn-light.png" "$artifacts/alerts-withdrawn-light.png"

# --- refused: an offer the download folder cannot take is told with the folder and why; no dialog opens.
send_command refuse Laptop /home/me/Downloads is not a folder
wait_for "the refusal notice" logged "[notice] Files from Laptop could not be received: /home/me/Downloads is not a folder"
sleep 0.3
shot "$work/refused-light.png"
cp "$work/refused-light.png" "$artifacts/alerts-refused-light.png"
# No dialog opened for it: seen on a later frame, the first one in the dark theme that is asked for after the
# refusal (the canvas #1E2126 there, darker under a dialog's dim).
send_command dark
dark_frame() {
    shot "$work/dark-canvas.png" || return 1
    local p
    p=$(pixel "$work/dark-canvas.png" 700 120)
    [ $((16#${p:0:2})) -le $((16#1E)) ] && [ $((16#${p:4:2})) -le $((16#26)) ]
}
wait_for "the first dark frame" dark_frame
[ "$(pixel "$work/dark-canvas.png" 700 120)" = 1E2126 ] || fail "a dialog opened for a refused offer"

# --- dark: the next offer replaces the first notification.
wait_for "the other window to have the focus" focus_other
send_command offer t2 Anna 1
wait_for "the second notification" notifies 2
grep -qF '"Tavelo Transfer" 1 "" "Incoming Transfer" "Anna wants to send 1 file · 341.8 KB"' "$work/notify.log" ||
    fail "the second Notify carried: $(grep ' Notify ' "$work/notify.log" | tail -n1)"
wait_for "our window to be activated" ours_active
sleep 0.6
shot "$work/offer-dark.png"
cp "$work/offer-dark.png" "$artifacts/alerts-offer-dark.png"
# The dialog's modal dim over the dark canvas (darker than it, not the light canvas dimmed), and the dialog, centred,
# on the dark surface tone (a point of its left padding).
dimmed=$(pixel "$work/offer-dark.png" 700 120)
[ $((16#${dimmed:0:2})) -lt $((16#1E)) ] && [ $((16#${dimmed:4:2})) -lt $((16#26)) ] ||
    fail "no modal dialog over the dark shell (#$dimmed at 700,120)"
surface=$(pixel "$work/offer-dark.png" 280 400)
[ "$surface" = 2B2F36 ] || fail "the dialog is #$surface at 280,400, expected the dark surface #2B2F36"
send_command withdraw t2
wait_for "the second withdrawal notice" logged "[notice] Anna cancelled the transfer."

# --- minimised: each request restores the window, in front and active.
wm_state() { xprop -id "$wid" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
iconic() { [ "$(wm_state)" = Iconic ]; }
restored_in_front() {
    [ "$(wm_state)" = Normal ] && ours_active &&
        [ "$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')" = "$(printf '0x%x' "$wid")" ]
}
# The program must have seen the minimise too before a request comes: its background's drift stops then (the drift
# runs in this test), from the same window-state change that the request's "in front" question reads.
drift_stops() { grep -c '\[SectionBackground\] drift stopped' "$work/app.log" || true; }
minimise() {
    local stops
    stops=$(drift_stops)
    xdotool windowminimize --sync "$wid"
    wait_for "the minimised window" iconic
    seen_minimised() { [ "$(drift_stops)" -gt "$stops" ]; }
    wait_for "the program to see itself minimised" seen_minimised
}
restores=0
for request in "offer t4 Anna 1" "pair Laptop"; do
    minimise
    send_command $request
    wait_for "the window restored for: $request" restored_in_front
    restores=$((restores + 1))
    [ "$(grep -c '\[Window\] brought forward: restored from minimised' "$work/app.log")" -ge "$restores" ] ||
        fail "the log does not name the restore for: $request"
done
send_command withdraw t4
wait_for "the third withdrawal notice" logged "[notice] Anna cancelled the transfer."

# --- bringToFrontOnRequest off: notified only; the other window keeps the focus.
send_command light
send_command bring-to-front off
wait_for "the other window to have the focus" focus_other
send_command offer t3 Laptop 2
wait_for "the third notification" notifies 3
wait_for "the outcome" logged "[IncomingAlert] outcome: notifiedOnly"
for _ in 1 2 3 4 5; do
    sleep 0.2
    ours_active && fail "the window came forward with bringToFrontOnRequest off"
done
import -window root "$work/behind.png" 2>/dev/null
cp "$work/behind.png" "$artifacts/alerts-behind-screen.png"

# --- a click on the notification (the server's id 1 still stands for 1002) brings the window forward, from
# minimised too; the server's activation token comes first.
minimise
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActivationToken us \
    '[<uint32 1>, <"tavelo-test-token_TIME0">]' >/dev/null
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us \
    '[<uint32 1>, <"default">]' >/dev/null
wait_for "our window restored and activated by the click" restored_in_front
sleep 0.4
shot "$work/clicked.png"
cp "$work/clicked.png" "$artifacts/alerts-clicked-light.png"

send_command quit
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the preview to end" ended
app_pid=
echo "1 passed, 0 failed"
