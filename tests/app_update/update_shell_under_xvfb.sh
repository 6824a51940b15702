#!/usr/bin/env bash
# The update bar and the update notification in the running shell (tavelo-update-preview: the real updater over its
# own loopback HTTPS server) under Xvfb with openbox, each run on a private session bus:
# - with dunst (a real notification server): another window has the focus when 2.0.0 appears; the bar shows it,
#   dunst shows the bubble (screenshot of the screen) and lists it in its history; then the bar while downloading
#   and once downloaded (screenshots);
# - with python3-dbusmock's notification daemon: exactly one Notify for the same situation, its "default" action
#   brings the window forward, and a restart over the same preferences posts none.
# Screenshots are kept in the artifact folder.
#
#   update_shell_under_xvfb.sh <tavelo-update-preview> <artifact folder>
set -euo pipefail

exe=$1
artifacts=$2

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"
# shellcheck source=../../scripts/private_bus.sh
source "$(dirname "$0")/../../scripts/private_bus.sh"

# The system interpreter, which has the Debian packages (a python3 earlier on PATH may not).
py=/usr/bin/python3
for tool in Xvfb openbox xdotool xwininfo import identify dbus-daemon dunst dunstctl gdbus xmessage "$py"; do
    command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh installs it)"
done
"$py" -c 'import dbusmock' 2>/dev/null || fail "missing python3-dbusmock (scripts/install-deps.sh installs it)"
mkdir -p "$artifacts" "$work/downloads" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"

bus_pid=
server_pid=
other_pid=
stop_extras() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    app_pid=
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    other_pid= server_pid= bus_pid=
}
trap 'stop_extras; cleanup' EXIT

start_display_with_openbox
export LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QUICK_BACKEND=software

# A private session bus (sets DBUS_SESSION_BUS_ADDRESS) that starts no service by itself: the notification server is
# the one the test runs, never one the bus would launch on first use.
mkdir -p "$work/bus-socket"
write_private_bus_conf "$work/bus-socket" "$work/bus.conf"
start_bus() {
    : >"$work/bus"
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
    bus_pid=$!
    wait_for "the session bus" test -s "$work/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
}
notification_server_up() {  # <server name>
    gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
        --method org.freedesktop.Notifications.GetServerInformation 2>/dev/null | grep -q "$1"
}

# The program over the preferences file $1; commands go to it through fd 4 (say).
launch_preview() {
    : >"$work/app.log"
    : >"$work/out.log"
    rm -f "$work/cmd"
    mkfifo "$work/cmd"
    "$exe" --prefs "$1" --downloads "$work/downloads" <"$work/cmd" >"$work/out.log" 2>"$work/app.log" &
    app_pid=$!
    exec 4>"$work/cmd"
    find_window() { wid=$(xdotool search --name 'Tavelo Update Preview' 2>/dev/null | head -n1) && [ -n "$wid" ]; }
    wait_for "the preview window" find_window
    ready() { grep -q 'Update notifications ready' "$work/app.log"; }
    wait_for "the notification host after the first frame" ready
}
quit_preview() {
    exec 4>&-
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}
say() {
    command_sent=$1
    answers_before=$(grep -c "^ok $command_sent\$" "$work/out.log" || true)
    echo "$command_sent" >&4
    answered() { [ "$(grep -c "^ok $command_sent\$" "$work/out.log" || true)" -gt "$answers_before" ]; }
    wait_for "the answer to $command_sent" answered
}
# Another window takes the focus.
focus_elsewhere() {
    if [ -z "$other_pid" ]; then
        xmessage -geometry 360x120+1500+500 -name other-window "Another program" &
        other_pid=$!
    fi
    find_other() { other=$(xdotool search --classname other-window 2>/dev/null | head -n1) && [ -n "$other" ]; }
    wait_for "the other window" find_other
    xdotool windowactivate --sync "$other" 2>/dev/null || true
    focused_other() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$other" ]; }
    wait_for "the focus on the other window" focused_other
}
available() { grep -q 'Update 2.0.0 is available' "$work/app.log"; }
shot_window() { import -window "$wid" "$1" 2>/dev/null; }

# --- dunst: the bubble on screen and in the history.
start_bus
dunst >"$work/dunst.log" 2>&1 &
server_pid=$!
wait_for "dunst on the bus" notification_server_up dunst
launch_preview "$work/config/dunst.ini"
focus_elsewhere
say publish
say check
wait_for "the update found" available
on_screen() { [ "$(dunstctl count displayed 2>/dev/null)" = 1 ]; }
wait_for "dunst's bubble on screen" on_screen
sleep 0.5
import -window root "$work/screen.png" 2>/dev/null
cp "$work/screen.png" "$artifacts/update-notification-dunst.png"
# Closed, it goes to dunst's history.
dunstctl close-all
in_history() { dunstctl history 2>/dev/null | grep -q 'Update available'; }
wait_for "the notification in dunst's history" in_history
dunstctl history | grep -q 'Tavelo Transfer 2.0' || fail "the bubble does not name the release: $(dunstctl history)"
shot_window "$work/available.png"
cp "$work/available.png" "$artifacts/update-bar-available.png"

# The bar while downloading (the server stops after half of the file), then the file saved.
say stall
say download
sleep 1.5 # the first half arrives and the bar settles
shot_window "$work/downloading.png"
cp "$work/downloading.png" "$artifacts/update-bar-downloading.png"
say cancel
say whole
say download
saved() { grep -q 'Update 2.0.0 saved' "$work/app.log"; }
wait_for "the installer saved" saved
ls "$work/downloads" | grep -q 'tavelo-transfer_2.0.0_amd64.deb' || fail "no installer in $(ls "$work/downloads")"
sleep 0.5
shot_window "$work/downloaded.png"
cp "$work/downloaded.png" "$artifacts/update-bar-downloaded.png"
quit_preview
stop_extras

# --- dbusmock: one Notify, its default action reveals the window, none after a restart.
start_bus
"$py" -m dbusmock --template notification_daemon -l "$work/mock.log" >"$work/mock.out" 2>&1 &
server_pid=$!
wait_for "the mock notification daemon" notification_server_up mock-notify
notify_count() { grep -c ' Notify ' "$work/mock.log" || true; }
launch_preview "$work/config/mock.ini"
focus_elsewhere
say publish
say check
wait_for "the update found" available
notified() { [ "$(notify_count)" -ge 1 ]; }
wait_for "the Notify call" notified
[ "$(notify_count)" -eq 1 ] || fail "expected one Notify, got $(notify_count): $(cat "$work/mock.log")"
grep ' Notify ' "$work/mock.log" | grep -q 'Update available' || fail "Notify without the title: $(cat "$work/mock.log")"
# A second check of the same release posts nothing more: counted once the check found it again, and after the
# notification's action came back to the program and a call of ours reached the server (both later than a Notify the
# check would have sent).
say check
found_twice() { [ "$(grep -c 'Update 2.0.0 is available' "$work/app.log")" -ge 2 ]; }
wait_for "the second check's result" found_twice
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us \
    "[<uint32 1>, <'default'>]" >/dev/null
revealed() { grep -q '\[Preview\] revealed' "$work/app.log"; }
wait_for "the window revealed by the notification's action" revealed
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.GetServerInformation >/dev/null
[ "$(notify_count)" -eq 1 ] || fail "a second check notified again: $(cat "$work/mock.log")"
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
wait_for "the preview window active" active
quit_preview

# The same preferences again: the version was announced already.
launch_preview "$work/config/mock.ini"
focus_elsewhere
say publish
say check
wait_for "the update found after the restart" available
# Counted, as above, once a second check found the release again and a call of ours reached the server (both later
# than a Notify the first check would have sent).
say check
wait_for "the second check's result after the restart" found_twice
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.GetServerInformation >/dev/null
[ "$(notify_count)" -eq 1 ] || fail "the restart notified again: $(cat "$work/mock.log")"
grep -q '^tavelo_update_last_notified_version=' "$work/config/mock.ini" ||
    fail "the announced version is not stored: $(cat "$work/config/mock.ini")"
quit_preview

echo "1 passed, 0 failed"
