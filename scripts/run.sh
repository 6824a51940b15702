#!/usr/bin/env bash
# Installs what is missing, builds, and opens Tavelo Transfer. Arguments are passed to the program (files given
# here are offered for sending; with an instance already running they are handed to it).
# Without a display (no DISPLAY or WAYLAND_DISPLAY), the program runs on a virtual X display (Xvfb); set
# TAVELO_SCREENSHOT=<file.png> to save a picture of the window there a few seconds after start.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${TAVELO_BUILD_DIR:-build/dev}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavelo-transfer tavelo_transfer_core

app="$build/host/tavelo-transfer"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app" "$@"
fi

echo "No display is set: running Tavelo Transfer on a virtual X display (Xvfb)."
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_file")"
export QT_QPA_PLATFORM=xcb
echo "Virtual display: $DISPLAY"

"$app" "$@" &
app_pid=$!
if [ -n "${TAVELO_SCREENSHOT:-}" ]; then
    sleep 3
    import -window root "$TAVELO_SCREENSHOT" && echo "Screenshot saved to $TAVELO_SCREENSHOT"
fi
wait "$app_pid"
