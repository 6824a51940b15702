# The real App in a network namespace, on a private Xvfb display with openbox, next to test peers in namespaces of
# their own (netns_lib.sh). Source it after `set -euo pipefail`, with these set:
#   exe        the tavelo-transfer program
#   core       its native core library (the stand-in core is enough: no phone is involved)
#   PEER       the test peer (tavelo-test-peer)
#   artifacts  the folder for screenshots
# Needs root (exits 77 without). Everything the script starts is ended at exit, also on failure.
#
#   app_stage                   stages the program with a seeded settings file: onboarding done, the name "Studio",
#                               the download folder $APP_DOWNLOADS, listening on 53317, a 1400 x 800 window (the
#                               ring's toolbar is not compact beside this computer's panel)
#   app_start_bus [file ...]    a private session bus with a keyring and the stand-in file-chooser portal answering
#                               with those files (without it the App has no session bus, and a temporary identity)
#   app_launch <host> [address] the App in that host (run through the command in the array APP_WRAPPER when it is
#                               set, e.g. APP_WRAPPER=(env HOME=/tmp/x)); waits for its window and the ring page,
#                               and for this computer's panel to show the address (the App looks it up in the
#                               background: on a loaded machine the first look may give up, and the next comes with
#                               the heartbeat); the probe of named items is $TAVELO_UI_PROBE (helpers in
#                               ../host/xvfb_app_lib.sh)
#   app_stop                    ends the App
#   keep <name>                 a screenshot of the window as <artifacts>/<name>.png
#   app_id                      the App's device id as it stored it (or, without a keyring, as it logged it)
#   dash_share <png> <x> <y>    how much of a node's disc edge around (x, y) is drawn (dashed: about half)

# shellcheck source=netns_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/netns_lib.sh"
netns_require_root
# shellcheck source=../host/xvfb_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../host/xvfb_lib.sh"
# shellcheck source=../host/xvfb_app_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../host/xvfb_app_lib.sh"
# shellcheck source=../../scripts/private_bus.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private_bus.sh"
netns_setup

bus_pid=
keyring_pid=
portal_pid=
# Ends a process this script started: asked first, killed after 5 s (nothing is checked after the end).
end_process() {  # <pid>
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    local i
    for ((i = 0; i < 50; i++)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
# The peers and their namespaces, then the App, the portal, the bus and the display. (xvfb_lib's own clean-up waits
# for every child, the namespace watcher among them, which waits for this script: so it is replaced here.)
app_end_all() {
    local pid
    end_process "$app_pid"
    netns_cleanup
    for pid in "$portal_pid" "$keyring_pid" "$bus_pid" "$wm_pid" "$xvfb_pid"; do
        end_process "$pid"
    done
    rm -rf "$work"
}
trap app_end_all EXIT

# Polls a condition up to 60 seconds (or $WAIT_LIMIT) of time (not of polls: on a loaded machine each poll is slow).
wait_for() {
    local what=$1 until=$((SECONDS + ${WAIT_LIMIT:-60}))
    shift
    while [ "$SECONDS" -lt "$until" ]; do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    "$@" || fail "timed out waiting for $what"
}

# A failure with the App's log and the peers' output.
fail() {
    echo "FAIL: $*"
    echo "--- application log"
    cat "$work/app.log" 2>/dev/null || true
    local h
    for h in "${NETNS_HOSTS[@]}"; do
        echo "--- $h"
        cat "$NETNS_DIR/$h.log" 2>/dev/null || true
    done
    exit 1
}

APP_DOWNLOADS="$work/downloads"
app_stage() {
    stage_port=53317 stage_program "$exe" "$core" "$artifacts"
    mkdir -p "$APP_DOWNLOADS"
    sed -i -e 's/^window_width=.*/window_width=1400/' -e 's/^window_height=.*/window_height=800/' "$ini"
    {
        echo "has_completed_onboarding=true"
        echo "downloadDir=\"\\\"$APP_DOWNLOADS\\\"\""
    } >>"$ini"
    export TAVELO_UI_PROBE="$work/probe.tsv"
    export LC_ALL=C.UTF-8 LANG=C.UTF-8
    start_display_with_openbox
}

# A session bus listening on a path (an abstract socket would not be reachable from another network namespace) that
# launches nothing by itself, with a keyring (the Secret Service, unlocked, in a throw-away folder: the App keeps its
# identity there as on a desktop) and the stand-in portal on it.
app_start_bus() {
    local py=/usr/bin/python3
    command -v dbus-daemon >/dev/null || fail "missing dbus-daemon (scripts/install-deps.sh installs it)"
    command -v gnome-keyring-daemon >/dev/null || fail "missing gnome-keyring-daemon (scripts/install-deps.sh)"
    "$py" -c 'import dbus, gi' 2>/dev/null || fail "missing python3-dbus or python3-gi (scripts/install-deps.sh)"
    mkdir -p "$work/bus"
    write_private_bus_conf "$work/bus" "$work/bus.conf"
    : >"$work/bus.address"
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus.address" 2>/dev/null &
    bus_pid=$!
    wait_for "the session bus" test -s "$work/bus.address"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
    printf pw | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
    keyring_pid=$!
    owned() {  # <bus name>
        "$py" -c 'import dbus, sys; sys.exit(not dbus.SessionBus().name_has_owner(sys.argv[1]))' "$1" 2>/dev/null
    }
    wait_for "the keyring on the bus" owned org.freedesktop.secrets
    local paths="" f
    for f in "$@"; do
        paths+="$f"$'\n'
    done
    FAKE_PORTAL_PATHS="$paths" FAKE_PORTAL_LOG="$work/portal.log" \
        "$py" "$(dirname "${BASH_SOURCE[0]}")/../support/fake_file_portal.py" >"$work/portal.out" 2>&1 &
    portal_pid=$!
    wait_for "the stand-in portal on the bus" owned org.freedesktop.portal.Desktop
}

app_launch() {  # <host> [address]
    : >"$work/app.log"
    rm -f "$TAVELO_UI_PROBE"
    ip netns exec "${NETNS_TAG}$1" ${APP_WRAPPER[@]+"${APP_WRAPPER[@]}"} "$work/bin/tavelo-transfer" >"$work/app.log" 2>&1 &
    app_pid=$!
    find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
    wait_for "the main window" find_window
    mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
    wait_for "the window on screen" mapped
    wait_for "the ring page" routed /
    wait_for "the probe of named items" shown ringCanvas
    wait_for "the splash to close" only_main_window
    if [ -n "${2:-}" ]; then
        APP_ADDRESS=$2
        own_address() { [ "$(row_value rowAddress)" = "$APP_ADDRESS" ]; }
        # (two heartbeats of 30 s: on a loaded machine the look at start-up may give up)
        WAIT_LIMIT=100 wait_for "the App's own address $2 in this computer's panel" own_address
    fi
}

app_stop() {
    end_process "$app_pid"
    app_pid=
}

# A step of the scenario, with the seconds since the start (for a slow run's log).
step() { echo "[${SECONDS}s] $*"; }

keep() { shot "$artifacts/$1.png"; }

# Without a keyring the App runs with a temporary identity and stores no id: then the id it says it is ready as.
app_id() {
    local id
    id=$(sed -n 's/^device_id=//p' "$ini" | tr -d '"\\')
    [ -n "$id" ] || id=$(sed -n 's/.*\[Transfer\] ready as .* (\([A-Za-z0-9._-]*\))$/\1/p' "$work/app.log" | tail -n 1)
    echo "$id"
}

# Of 120 arcs of 3 degrees on the edge of a node's disc (radius 26.6 to 28.2 around its centre (x, y)), how many
# differ from the disc's inside at (x, y + 18): about 60 for the dashed outline of an unpaired device (20 dashes of
# 9 degrees), next to none for a filled disc.
dash_share() {  # <png> <x> <y>
    convert "$1" -crop "64x64+$(($2 - 32))+$(($3 - 32))" +repage txt:- | awk -F'[,: ()]+' '
        NR > 1 { r[$1 "," $2] = $3; g[$1 "," $2] = $4; b[$1 "," $2] = $5 }
        function dist(a, b) { return a > b ? a - b : b - a }
        END {
            R = r["32,50"]; G = g["32,50"]; B = b["32,50"]
            for (key in r) {
                split(key, p, ",")
                dx = p[1] - 32; dy = p[2] - 32
                d = sqrt(dx * dx + dy * dy)
                if (d < 26.6 || d > 28.2)
                    continue
                a = atan2(dy, dx) * 180 / 3.14159265
                if (a < 0)
                    a += 360
                if (dist(r[key], R) + dist(g[key], G) + dist(b[key], B) > 60)
                    on[int(a / 3)] = 1
            }
            n = 0
            for (i = 0; i < 120; i++)
                n += on[i] ? 1 : 0
            print n
        }'
}
