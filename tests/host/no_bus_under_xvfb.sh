#!/usr/bin/env bash
# A session without a bus stays without one: the real program under Xvfb with openbox, started bare (as the desktop
# entry and scripts/run.sh on a display start it) with DBUS_SESSION_BUS_ADDRESS unset and no $XDG_RUNTIME_DIR/bus.
# Once its window is up and the splash gone, no dbus-launch or dbus-daemon of its making runs (neither would go by
# itself: they outlive the program and would activate services on its display); it quits on SIGTERM with status 0 and
# none is left. A shot of the window is kept in the artifact folder.
#
#   no_bus_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
# shellcheck source=xvfb_app_lib.sh
source "$(dirname "$0")/xvfb_app_lib.sh"

# The bus programs that the program started: they inherit its environment, whose runtime folder is this test's own
# (a display number may be another test's once that one's display is gone).
bus_programs() {
    local dir pid
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        case "$(cat "$dir/comm" 2>/dev/null)" in
        dbus-launch | dbus-daemon) ;;
        *) continue ;;
        esac
        tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "$pid"
    done
    return 0
}
# Ends what a faulty start left behind (only the bus programs of this program), then the usual clean-up.
end_bus_programs() {
    local pid
    for pid in $(bus_programs); do kill "$pid" 2>/dev/null || true; done
    cleanup
}
trap end_bus_programs EXIT

stage_program "$exe" "$fake_core" "$artifacts"
echo 'has_completed_onboarding=true' >>"$ini"
mkdir -p "$work/empty-home"
export HOME="$work/empty-home"
export LC_ALL=C.UTF-8 LANG=C.UTF-8
start_display_with_openbox
# No bus anywhere: the variable unset and no socket where clients look for the user's bus.
unset DBUS_SESSION_BUS_ADDRESS
[ ! -e "$XDG_RUNTIME_DIR/bus" ] || fail "a bus socket in the runtime folder"

launch
wait_for "the ring route" routed "/"
wait_for "the splash to close" only_main_window
grep -qF "[Host] no session bus: nothing here starts one" "$work/app.log" || fail "no line about the missing bus"
shot "$artifacts/no-bus-window.png"
running=$(bus_programs)
[ -z "$running" ] || fail "bus programs started on the display: $(for p in $running; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "status $status after SIGTERM"
left=$(bus_programs)
[ -z "$left" ] || fail "bus programs left after the program quit: $left"
echo "PASS: no bus started, none left after quit"
