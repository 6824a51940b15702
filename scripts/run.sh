#!/usr/bin/env bash
# Installs what is missing, builds, and opens Tavelo Transfer. Arguments are passed to the program (files given
# here are offered for sending; with an instance already running they are handed to it).
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY), the program runs on a virtual X display (Xvfb) with a private
# session bus of its own, where nothing starts by itself: no keyring can ask for a password on a display that nobody
# sees. On that bus a throwaway keyring (gnome-keyring, unlocked, deleted at the end) keeps the keys of a first run;
# when the settings already hold an identity (its key is in a keyring this run cannot open without a prompt), or
# gnome-keyring is missing, there is no keyring and the program uses a temporary identity for the run, leaving what
# is stored untouched. The script says which it chose. TAVELO_SCREENSHOT=<file.png> saves a picture of the window a
# few seconds after start.
#
# TAVELO_BUILD_DIR=<dir> builds there (default build/dev); TAVELO_NO_BUILD=1 runs the program already built there,
# without installing or building anything. SIGTERM and SIGINT (Ctrl+C) quit the program as closing its window does;
# the script ends with the program's status.
set -euo pipefail
# shellcheck source=private_bus.sh
. "$(dirname "$0")/private_bus.sh"
cd "$(dirname "$0")/.."

build=${TAVELO_BUILD_DIR:-build/dev}
if [ -z "${TAVELO_NO_BUILD:-}" ]; then
    scripts/install-deps.sh
    # Only what the program needs: no test targets.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target tavelo-transfer tavelo_transfer_core
fi
app="$build/host/tavelo-transfer"
[ -x "$app" ] || { echo "No program at $app (run without TAVELO_NO_BUILD to build it)." >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-run.XXXXXX")
helpers=()
app_pid=
# The helpers end after the program (never before: it still draws and talks on the bus while it quits).
cleanup() {
    local pid
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    for pid in "${helpers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${helpers[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 10 s for a file to have content.
await_file() {
    local _
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The helpers run in sessions of their own (setsid): Ctrl+C in this terminal reaches the program, which quits in
# order while its display and bus stay.
echo "No display is set: running Tavelo Transfer on a virtual X display (Xvfb)."
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
helpers+=($!)
await_file "$work/display" || { echo "Xvfb did not start." >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb

# A session bus that activates nothing (no service folders): without it D-Bus would start one on the display,
# and that one starts a keyring that asks for a password there.
mkdir -m 700 "$work/bus"
write_private_bus_conf "$work/bus" "$work/bus.conf"
setsid dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus.address" 2>/dev/null &
helpers+=($!)
await_file "$work/bus.address" || { echo "The private session bus did not start." >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

settings="${XDG_CONFIG_HOME:-$HOME/.config}/tavelo-transfer/tavelo-transfer.ini"
secrets_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
keyring=none
if grep -q '^tavelo_tls_cert_pem=' "$settings" 2>/dev/null; then
    why="the settings hold an identity whose key this run cannot read without a prompt"
elif ! command -v gnome-keyring-daemon >/dev/null; then
    why="gnome-keyring is not installed"
else
    # Its folders and password are this run's own and go with it.
    mkdir -m 700 "$work/keyring" "$work/keyring/data" "$work/keyring/runtime"
    head -c 24 /dev/urandom | base64 | tr -d '\n' |
        XDG_DATA_HOME="$work/keyring/data" XDG_RUNTIME_DIR="$work/keyring/runtime" \
            setsid gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
    helpers+=($!)
    for _ in $(seq 100); do
        secrets_owned && keyring=throwaway && break
        sleep 0.1
    done
    why="gnome-keyring did not start: $(head -c 300 "$work/keyring.log")"
fi
if [ "$keyring" = throwaway ]; then
    echo "Keys: a throwaway keyring (gnome-keyring, unlocked, on a private session bus; deleted when the program ends)."
else
    echo "Keys: no keyring ($why): the program uses a temporary identity for this run."
fi

echo "Virtual display: $DISPLAY. To look at it: TAVELO_SCREENSHOT=shot.png scripts/run.sh saves a picture,"
if command -v x11vnc >/dev/null; then
    echo "or x11vnc -display $DISPLAY -localhost -nopw serves it to a VNC viewer on localhost:5900."
else
    echo "or a VNC server shows it (x11vnc is not installed: sudo apt-get install x11vnc, then"
    echo "x11vnc -display $DISPLAY -localhost -nopw, and a VNC viewer on localhost:5900)."
fi

"$app" "$@" &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null || true' TERM INT
if [ -n "${TAVELO_SCREENSHOT:-}" ]; then
    (sleep 3 && import -window root "$TAVELO_SCREENSHOT" && echo "Screenshot saved to $TAVELO_SCREENSHOT") &
fi
# A signal ends `wait` early; the program then quits in order and is waited for again.
status=0
while :; do
    wait "$app_pid" && status=0 || status=$?
    kill -0 "$app_pid" 2>/dev/null || break
done
app_pid=
exit "$status"
