#!/usr/bin/env bash
# What the devices section's drifting artwork costs, under Xvfb with Qt Quick's software renderer and openbox:
# for 20 s each, the frames the program renders (Qt's own "frame rendered" lines of its render loop) and the CPU
# time of the process (user + system from /proc), with the drift running against the same program with
# TAVELO_REDUCED_MOTION=1 (the artwork drawn, standing still). Then 10 s minimised with the drift allowed.
# Targets: at most 16 frames a second with the drift, none while minimised; the drift's extra CPU is printed.
#
#   bench/background_bench.sh <build dir> [seconds]
set -euo pipefail

build=${1:?build dir}
seconds=${2:-20}
exe="$build/host/tavelo-transfer"
[ -x "$exe" ] || { echo "build tavelo-transfer first"; exit 1; }
assets="$(cd "$(dirname "$0")/.." && pwd)/assets/backgrounds"

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
trap 'kill $app_pid $wm_pid $xvfb_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/share/tavelo-transfer/assets/backgrounds" "$work/config/tavelo-transfer" \
    "$work/runtime" "$work/data"
chmod 700 "$work/runtime"
cp "$exe" "$work/bin/tavelo-transfer"
cp "$assets"/*.svg "$work/share/tavelo-transfer/assets/backgrounds/"
cat >"$work/config/tavelo-transfer/tavelo-transfer.ini" <<'INI'
[General]
window_width=1000
window_height=700
window_x=100
window_y=100
themeMode=2
has_completed_onboarding=true
INI

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
export QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
sleep 1

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
frames() { grep -c 'rendered' "$work/app.log" || true; }

# Starts the program and waits for the drift's first line (or 5 s of the shell under reduced motion).
launch() {
    : >"$work/app.log"
    "$work/bin/tavelo-transfer" >"$work/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 300); do grep -q '\[Router\] location: /$' "$work/app.log" && break; sleep 0.1; done
    wid=$(xdotool search --classname tavelo-transfer | head -n1)
    sleep 3  # start-up work settles
}
# Prints "<frames per second> <CPU seconds>" over the given seconds.
measure() {
    local f0 c0 f1 c1 hz
    hz=$(getconf CLK_TCK)
    f0=$(frames)
    c0=$(cpu_ticks "$app_pid")
    sleep "$1"
    f1=$(frames)
    c1=$(cpu_ticks "$app_pid")
    awk -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v s="$1" -v hz="$hz" 'BEGIN { printf "%.1f %.2f\n", f / s, c / hz }'
}
stop() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=; }

TAVELO_REDUCED_MOTION=1 launch
read -r still_fps still_cpu < <(measure "$seconds")
stop

launch
read -r drift_fps drift_cpu < <(measure "$seconds")
xdotool windowminimize "$wid"
sleep 1
read -r min_fps min_cpu < <(measure 10)
stop

echo "devices section, ${seconds} s each, software rendering under Xvfb (a shared, busy machine)"
printf '  drift running:   %5s frames/s  %6s s CPU\n' "$drift_fps" "$drift_cpu"
printf '  reduced motion:  %5s frames/s  %6s s CPU\n' "$still_fps" "$still_cpu"
printf '  minimised 10 s:  %5s frames/s  %6s s CPU\n' "$min_fps" "$min_cpu"
awk -v d="$drift_cpu" -v s="$still_cpu" -v n="$seconds" \
    'BEGIN { printf "  the drift costs %.2f s CPU more over %d s (%.1f%% of one core)\n", d - s, n, (d - s) / n * 100 }'
awk -v f="$drift_fps" -v m="$min_fps" 'BEGIN { exit !(f <= 16 && m == 0) }' && echo "  targets met" ||
    echo "  TARGETS MISSED: at most 16 frames/s with the drift, none while minimised"
