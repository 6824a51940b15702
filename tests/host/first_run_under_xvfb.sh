#!/usr/bin/env bash
# A newcomer's first command and the keyring's waits, in a network namespace of its own (loopback only):
# 1. A Secret Service that takes the calls and never answers (as a keyring prompt that nobody sees): the splash says
#    that it waits for the system keyring and how to go on (a screenshot); once that service goes, start-up goes on
#    to the first page; SIGTERM then quits in order (the quit's lines, status 0).
# 2. scripts/run.sh without a display (TAVELO_NO_BUILD: the program already built in <build dir>), as on a machine
#    without a desktop: it says that it uses a throwaway keyring, the program reaches its first page within a bound
#    that holds on a loaded machine with the identity "created", no password prompt runs (no prompter process, no
#    other window on the virtual display), and SIGTERM to the script quits the program in order and ends the script
#    with status 0, its display gone.
# 3. run.sh again over the settings of 2: no keyring (an identity is stored), a temporary identity for the run and
#    the stored one left as it was (a screenshot of the ring page); SIGINT to the program quits it in order, and
#    run.sh ends with it.
#
#   first_run_under_xvfb.sh <source dir> <build dir> <tavelo-transfer> <stand-in libtavelo_transfer_core.so> <artifacts>
set -euo pipefail

if [ -z "${TAVELO_FIRST_RUN_NETNS:-}" ]; then
    if [ "$(id -u)" != 0 ] || ! unshare --net true 2>/dev/null; then
        echo "SKIP: needs root for a network namespace of its own"
        exit 77
    fi
    TAVELO_FIRST_RUN_NETNS=1 exec unshare --net -- sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

src=$1
build=$2
exe=$3
fake_core=$4
artifacts=$5

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
# shellcheck source=xvfb_app_lib.sh
source "$(dirname "$0")/xvfb_app_lib.sh"
# shellcheck source=../../scripts/private_bus.sh
source "$(dirname "$0")/../../scripts/private_bus.sh"
command -v dbus-daemon >/dev/null || fail "missing dbus-daemon (scripts/install-deps.sh installs it)"
/usr/bin/python3 -c 'import dbus' 2>/dev/null || fail "missing python3-dbus (scripts/install-deps.sh installs it)"

bus_pid=
standin_pid=
run_pid=
end_helpers() {
    local pid
    for pid in "$run_pid" "$standin_pid" "$bus_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    cleanup
}
trap end_helpers EXIT

# --- 1. a keyring that keeps start-up waiting.
stage_program "$exe" "$fake_core" "$artifacts"
start_display_with_openbox
mkdir -p "$work/bus"
write_private_bus_conf "$work/bus" "$work/bus.conf"
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus.address" 2>/dev/null &
bus_pid=$!
wait_for "the session bus" test -s "$work/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS
# Owns the Secret Service's name and never reads a message: every call waits, as behind an unanswered prompt.
/usr/bin/python3 -c '
import dbus, signal
dbus.SessionBus().request_name("org.freedesktop.secrets")
print("owned", flush=True)
signal.pause()' >"$work/standin.log" 2>&1 &
standin_pid=$!
standin_owns() {
    kill -0 "$standin_pid" 2>/dev/null || fail "the stand-in keyring ended: $(cat "$work/standin.log")"
    grep -q owned "$work/standin.log"
}
wait_for "the stand-in keyring" standin_owns

launch
wait_for "the keyring wait" grep -qF "[Keyring] waiting for the system keyring" "$work/app.log"
# The hint is drawn under the status line (about 170 px below the window's middle), where the starting splash is
# plain background.
hint_drawn() {
    shot "$work/wait.png" && geometry &&
        [ "$(convert "$work/wait.png" -crop "$((WIDTH - 200))x40+100+$((HEIGHT / 2 + 170))" +repage -format '%k' info:)" -gt 2 ]
}
wait_for "the splash's keyring hint" hint_drawn
cp "$work/wait.png" "$artifacts/first-run-keyring-wait.png"
routed '/.*' && fail "start-up went on while the keyring kept it waiting"

kill "$standin_pid"
wait "$standin_pid" 2>/dev/null || true
standin_pid=
wait_for "the first page after the keyring's wait" routed /onboarding
wait_for "the splash to close" only_main_window
grep -qF "[Keyring] the system keyring answered" "$work/app.log" || fail "the wait's end was not logged"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "status $status after SIGTERM"
for line in "[Quit] SIGTERM received" "[Quit] releasing USB devices" "[Quit] exiting"; do
    grep -qF "$line" "$work/app.log" || fail "no \"$line\" after SIGTERM"
done
kill "$bus_pid" "$wm_pid" "$xvfb_pid" 2>/dev/null || true
wait "$bus_pid" "$wm_pid" "$xvfb_pid" 2>/dev/null || true
bus_pid=
unset DBUS_SESSION_BUS_ADDRESS DISPLAY

# --- 2. scripts/run.sh as a newcomer runs it, without a display.
# Seconds from run.sh's start to the first page: about 2 on an idle machine, 7 on a two-core one at a load of 12.
first_page_bound=30
home="$work/newcomer"
mkdir -p "$home"
mkdir -m 700 "$home/runtime"
# Starts run.sh with the newcomer's folders (output in $work/<name>.log) and waits for the program's first page.
start_run() {  # <name> <first page>
    local log="$work/$1.log" started=$SECONDS
    run_log=$log
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM \
        HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
        TAVELO_NO_BUILD=1 TAVELO_BUILD_DIR="$build" TAVELO_UI_PROBE="$work/probe.tsv" \
        "$src/scripts/run.sh" >"$log" 2>&1 &
    run_pid=$!
    wait_for "run.sh's virtual display" grep -q '^Virtual display: :[0-9]*\.' "$log"
    run_display=$(sed -n 's/^Virtual display: \(:[0-9]*\)\..*/\1/p' "$log")
    on_page() { grep -qE "\[Router\] location: $1\$" "$run_log"; }
    wait_for "the first page $2" on_page "$2"
    # (the probe lists the splash while it is there)
    splash_gone() { [ -s "$work/probe.tsv" ] && ! grep -q '^launchSplash' "$work/probe.tsv"; }
    wait_for "the splash to go" splash_gone
    local took=$((SECONDS - started))
    echo "run.sh $1: first page $2 shown $took s after start"
    # A wait for the keyring is fine (a loaded machine answers late); what the user must not meet is a prompt, and the
    # first page must come within a bound that holds on a loaded two-core machine.
    [ "$took" -le "$first_page_bound" ] || fail "the first page came $took s after start (bound $first_page_bound s)"
    no_prompter
    # Every window on the display is the program's: no keyring asks for a password there.
    local w others=""
    for w in $(DISPLAY=$run_display xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
        DISPLAY=$run_display xwininfo -id "$w" 2>/dev/null | grep -q IsViewable || continue
        DISPLAY=$run_display xprop -id "$w" WM_CLASS 2>/dev/null | grep -q tavelo-transfer ||
            others+="$(DISPLAY=$run_display xprop -id "$w" WM_CLASS WM_NAME 2>/dev/null) "
    done
    [ -z "$others" ] || fail "other windows on run.sh's display: $others"
}
# No process that asks for a password (a keyring's prompter, an askpass, a pinentry) under run.sh or on its session
# bus (one the bus would have started, or a client of it). Other runs' prompters on the machine are not this run's.
no_prompter() {
    local pid comm bus program prompters=""
    program=$(pgrep -P "$run_pid" -x tavelo-transfer) || fail "the program is not running under run.sh"
    bus=$(tr '\0' '\n' <"/proc/$program/environ" | sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')
    [ -n "$bus" ] || fail "the program has no session bus"
    for pid in $(ps -e -o pid= -o comm= | awk 'tolower($2) ~ /prompt|askpass|pinentry/ { print $1 }'); do
        comm=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
        if is_descendant "$pid" "$run_pid" ||
            { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null |
            grep -qxF -e "DBUS_SESSION_BUS_ADDRESS=$bus" -e "DBUS_STARTER_ADDRESS=$bus"; then
            prompters+="$comm($pid) "
        fi
    done
    [ -z "$prompters" ] || fail "a password prompt runs beside the program: $prompters"
}
is_descendant() {  # <pid> <ancestor>
    local pid=$1
    while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
        [ "$pid" = "$2" ] && return 0
        pid=$(sed -E 's/.*\) [A-Za-z] ([0-9]+) .*/\1/' "/proc/$pid/stat" 2>/dev/null) || return 1
    done
    return 1
}
# Sends a signal to run.sh, or to the program (as Ctrl+C in a terminal reaches both; run.sh started from here ignores
# SIGINT, as every background job of a script does), and checks that the program quit in order, run.sh ended with
# status 0 and took its display with it.
stop_run() {  # <signal> script|program
    if [ "$2" = script ]; then
        kill "-$1" "$run_pid"
    else
        kill "-$1" "$(pgrep -P "$run_pid" -x tavelo-transfer)"
    fi
    local status=0
    wait "$run_pid" || status=$?
    run_pid=
    [ "$status" = 0 ] || fail "run.sh ended with status $status after $1: $(cat "$run_log")"
    grep -qF "[Quit] SIG$1 received" "$run_log" || fail "the program did not get $1: $(cat "$run_log")"
    grep -qF "[Quit] exiting" "$run_log" || fail "no orderly quit after $1: $(cat "$run_log")"
    ! DISPLAY=$run_display xprop -root >/dev/null 2>&1 || fail "run.sh left its display $run_display behind"
}

rm -f "$work/probe.tsv"
start_run first /onboarding
grep -qF "Keys: a throwaway keyring" "$run_log" || fail "run.sh did not choose the throwaway keyring: $(cat "$run_log")"
grep -qF "[Pairing] identity created" "$run_log" || fail "no identity was created: $(cat "$run_log")"
DISPLAY=$run_display import -window root "$artifacts/first-run-onboarding.png"
stop_run TERM script

# --- 3. again over the stored identity: no keyring, a temporary identity, the stored one untouched.
settings="$home/config/tavelo-transfer/tavelo-transfer.ini"
echo "has_completed_onboarding=true" >>"$settings"
stored_cert=$(grep '^tavelo_tls_cert_pem=' "$settings")
rm -f "$work/probe.tsv"
start_run again /
grep -qF "Keys: no keyring (the settings hold an identity" "$run_log" || fail "run.sh's choice: $(cat "$run_log")"
grep -qF "[Pairing] identity keyStoreUnreadable" "$run_log" || fail "no temporary identity: $(cat "$run_log")"
DISPLAY=$run_display import -window root "$artifacts/first-run-temporary-identity.png"
stop_run INT program
[ "$(grep '^tavelo_tls_cert_pem=' "$settings")" = "$stored_cert" ] || fail "the stored identity changed"

echo "1 passed, 0 failed"
