#!/usr/bin/env bash
# Start to the shell's first frame under Xvfb, against the smallest Qt Quick program (one rectangle), in the
# same run and on the same display. The identity lives in gnome-keyring on a private session bus that activates
# nothing (made once by a warm-up launch), the settings say the onboarding is done, so each launch opens into the
# shell.
# Both are timed the same way: from the launch to the line that the program writes from its first frameSwapped
# ("[Shell] first frame" / "first frame"), polled every 2 ms. Prints the medians and their ratio (target: <= 2).
# Everything runs in a network namespace of its own with only loopback (root; without it the benchmark stops), so the
# App announces itself to nobody and looks up no name; its update address is a closed port on that loopback.
#
#   bench/shell_start_bench.sh <build dir> [rounds]     (needs -DTAVELO_BUILD_BENCH=ON for quick_rect)
set -euo pipefail

build=$(cd "${1:?build dir}" && pwd)
rounds=${2:-9}
app="$build/host/tavelo-transfer"
ref="$build/bench/quick_rect"
core="$build/lib/libtavelo_transfer_core.so"
# Without the native core the App starts without loading it, which a real launch pays for.
[ -x "$app" ] && [ -x "$ref" ] && [ -f "$core" ] ||
    { echo "build tavelo-transfer, tavelo_transfer_core and quick_rect first"; exit 1; }

if [ -z "${TAVELO_BENCH_IN_NETNS:-}" ]; then
    export TAVELO_BENCH_IN_NETNS=1
    [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null ||
        { echo "shell_start_bench: needs root for a network namespace of its own"; exit 1; }
    exec unshare --net -- sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$build" "$rounds"
fi

# shellcheck source=../scripts/private_bus.sh
source "$(dirname "$0")/../scripts/private_bus.sh"
work=$(mktemp -d)
xvfb_pid=
bus_pid=
trap 'kill $xvfb_pid $bus_pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/config/tavelo-transfer" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
# A private session bus that activates nothing: no notification daemon or other service starts on it (and takes CPU)
# during the App's launches and not the reference's.
mkdir -m 700 "$work/bus"
write_private_bus_conf "$work/bus" "$work/bus.conf"
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus.address" 2>/dev/null &
bus_pid=$!
for _ in $(seq 100); do [ -s "$work/bus.address" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS
printf 'pw' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
cat >"$work/config/tavelo-transfer/tavelo-transfer.ini" <<'INI'
[General]
window_width=1000
window_height=700
window_x=100
window_y=100
has_completed_onboarding=true
portalUrl="\"http://127.0.0.1:9\""
INI

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb

# A launch that draws no first frame in this long ends the benchmark (instead of waiting for ever).
launch_limit_s=20

# One launch: milliseconds from the start to the first-frame line; the program is then ended.
time_one() {
    local line=$1 log="$work/run.log"
    shift
    : >"$log"
    local t0 t1
    t0=$(date +%s%N)
    "$@" >"$log" 2>&1 &
    local pid=$!
    until grep -qF "$line" "$log"; do
        kill -0 "$pid" 2>/dev/null || { echo "launch ended early:" >&2; cat "$log" >&2; exit 1; }
        if [ $(($(date +%s%N) - t0)) -gt $((launch_limit_s * 1000000000)) ]; then
            kill "$pid" 2>/dev/null || true
            echo "no \"$line\" within ${launch_limit_s} s from $*:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.002
    done
    t1=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(((t1 - t0) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

time_one "[Shell] first frame" "$app" >/dev/null  # warm-up: makes the identity in the keyring
time_one "first frame" "$ref" >/dev/null
app_times=()
ref_times=()
for _ in $(seq "$rounds"); do
    app_times+=("$(time_one "[Shell] first frame" "$app")")
    ref_times+=("$(time_one "first frame" "$ref")")
done
app_ms=$(printf '%s\n' "${app_times[@]}" | median)
ref_ms=$(printf '%s\n' "${ref_times[@]}" | median)
echo "shell first frame: median ${app_ms} ms (${app_times[*]})"
echo "one rectangle:     median ${ref_ms} ms (${ref_times[*]})"
awk -v a="$app_ms" -v r="$ref_ms" 'BEGIN { printf "ratio: %.2f (target: at most 2)\n", a / r }'
