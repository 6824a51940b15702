#!/usr/bin/env bash
# What an idle window costs: the App under Xvfb with openbox (the GPU-less display of these machines), on each page
# for a while with nothing changing, with TAVELO_REDUCED_MOTION=1 and with the drift running. For each page: the
# frames the program renders (Qt's own "frame rendered" lines of its render loop) and the CPU time of the process
# (user + system from /proc) over the same seconds. The ring's scan is stopped first (its sweep runs only while it
# scans) and each page is measured once a whole second has passed without a frame (or, with the drift, with at most
# 16), the pointer outside the window. The App runs with the real native core in a network namespace of its own
# (root), without a session bus, with an update address that is a closed port on its own loopback.
# Targets: with reduced motion no frames and under 0.05 CPU-seconds a second; with the drift at most 16 frames a
# second.
#
#   bench/idle_bench.sh <build dir> [seconds per page]      (taskset -c <cpus> bench/idle_bench.sh ... to pin it)
set -euo pipefail

build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-20}
exe="$build/host/tavelo-transfer"
core="$build/lib/libtavelo_transfer_core.so"
[ -x "$exe" ] && [ -f "$core" ] || { echo "build tavelo-transfer and tavelo_transfer_core first"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=../tests/host/xvfb_lib.sh
source "$root/tests/host/xvfb_lib.sh"
# shellcheck source=../tests/host/xvfb_app_lib.sh
source "$root/tests/host/xvfb_app_lib.sh"

stage_program "$exe" "$core" "$work/artifacts"
mkdir -p "$work/share/tavelo-transfer/assets/backgrounds" "$work/empty-home"
cp "$root/assets/backgrounds"/*.svg "$work/share/tavelo-transfer/assets/backgrounds/"
cat >>"$ini" <<'INI'
has_completed_onboarding=true
portalUrl="\"http://127.0.0.1:9\""
INI
export HOME="$work/empty-home" TAVELO_UI_PROBE="$work/probe.tsv"
export QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true"
[ "$(id -u)" = 0 ] || { echo "idle_bench: needs root for a network namespace of its own"; exit 1; }
private_network
start_display_with_openbox

frames() { grep -c 'rendered' "$work/app.log" || true; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
frames_in() {  # <seconds>
    local before
    before=$(frames)
    sleep "$1"
    echo $(($(frames) - before))
}
# Prints "<frames> <CPU seconds>" over the given seconds.
measure() {
    local f0 c0 f1 c1
    f0=$(frames)
    c0=$(cpu_ticks)
    sleep "$1"
    f1=$(frames)
    c1=$(cpu_ticks)
    awk -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%d %.2f\n", f, c / hz }'
}
names=(devices explorer transfers sharing clipboard settings)
quiet_below() {  # <frames a second>
    [ "$(frames_in 1)" -le "$1" ]
}

results=()
missed=0
run_mode() {  # <label> <frames a second that count as settled>
    launch
    wait_for "the ring route" routed "/"
    wait_for "the splash to close" only_main_window
    stop_scan() { text_matches statusLabel '^Scanning' && try_click_item ringScan; ! text_matches statusLabel '^Scanning'; }
    wait_for "the scan to stop" stop_scan
    local i f c
    for i in 0 1 2 3 4 5; do
        [ "$i" = 0 ] || open_section "$i"
        xdotool mousemove 0 0
        wait_for "the ${names[$i]} page to settle" quiet_below "$2"
        read -r f c < <(measure "$seconds")
        results+=("$(printf '%-15s %-10s %6d frames (%5.1f/s)  %6.2f CPU-s (%.3f/s)' "$1" "${names[$i]}" "$f" \
            "$(awk -v f="$f" -v s="$seconds" 'BEGIN { print f / s }')" "$c" \
            "$(awk -v c="$c" -v s="$seconds" 'BEGIN { print c / s }')")")
        echo "${results[-1]}"
        if [ "$2" = 0 ]; then
            awk -v f="$f" -v c="$c" -v s="$seconds" 'BEGIN { exit !(f == 0 && c / s < 0.05) }' || missed=1
        else
            awk -v f="$f" -v s="$seconds" 'BEGIN { exit !(f / s <= 16) }' || missed=1
        fi
    done
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}

export TAVELO_REDUCED_MOTION=1
run_mode "reduced motion" 0
unset TAVELO_REDUCED_MOTION
run_mode "drift" 16

echo
echo "idle, ${seconds} s a page, under Xvfb (the display's default renderer) on $(nproc) given CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${results[@]}"
if [ "$missed" = 0 ]; then
    echo "targets met: no frames and < 0.05 CPU-s a second with reduced motion, <= 16 frames a second with the drift"
else
    echo "TARGETS MISSED: no frames and < 0.05 CPU-s a second with reduced motion, <= 16 frames a second with the drift"
fi
