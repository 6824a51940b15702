# Helpers for end-to-end tests across network namespaces: a few hosts joined by veth pairs on one bridge, each
# running the headless test peer. Everything is removed on exit, also on failure. Needs root; without it the
# caller exits 77 (skipped).
#
# Every namespace and link is created inside namespaces of its own, so nothing changes in the caller's network.

# Names are unique to this run, also beside a run whose process id was the same and that was killed before its
# clean-up (namespaces outlive their processes).
NETNS_TAG="tv$$-$RANDOM-"
NETNS_HOSTS=()
NETNS_PIDS=()
NETNS_DIR=""

netns_require_root() {
    if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
        echo "SKIP: network-namespace tests need root and iproute2 (ip netns); run them as root"
        exit 77
    fi
    if ! ip netns add "${NETNS_TAG}probe" 2>/dev/null; then
        echo "SKIP: cannot create network namespaces here"
        exit 77
    fi
    ip netns del "${NETNS_TAG}probe"
}

netns_cleanup() {
    local pid
    for pid in "${NETNS_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${NETNS_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    local h
    if [ -n "${NETNS_SHOW_LOGS:-}" ]; then
        for h in "${NETNS_HOSTS[@]}"; do
            echo "--- $h"
            cat "$NETNS_DIR/$h.log" 2>/dev/null || true  # (a host may run no test peer)
        done
    fi
    for h in "${NETNS_HOSTS[@]}"; do
        ip netns del "${NETNS_TAG}$h" 2>/dev/null || true
    done
    ip netns del "${NETNS_TAG}sw" 2>/dev/null || true
    [ -n "$NETNS_DIR" ] && rm -rf "$NETNS_DIR"
}

# netns_remove_all: ends every process in a namespace of this run and removes the namespaces and the work folder.
netns_remove_all() {
    local ns
    for ns in $(ip netns list | awk '{print $1}' | grep "^$NETNS_TAG"); do
        ip netns pids "$ns" | xargs -r kill -9 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
    [ -n "$NETNS_DIR" ] && rm -rf "$NETNS_DIR"
}

# netns_setup: makes the switch namespace with its bridge and a work folder. A test killed outright (a time-out
# of the test runner) runs no EXIT trap: a watcher then removes what it made, once this script is gone.
netns_setup() {
    trap netns_cleanup EXIT
    trap 'exit 1' INT TERM
    NETNS_DIR=$(mktemp -d)
    local me=$$
    (
        trap '' INT TERM
        while kill -0 "$me" 2>/dev/null; do
            sleep 1
        done
        netns_remove_all
    ) </dev/null >/dev/null 2>&1 &
    ip netns add "${NETNS_TAG}sw"
    ip -n "${NETNS_TAG}sw" link add br0 type bridge
    ip -n "${NETNS_TAG}sw" link set br0 up
}

# netns_host <name> <address/prefix> [route ...]: a host whose eth0 hangs on the bridge. Each route is an
# "ip route add" argument string; "default" adds a default route through eth0 (so 255.255.255.255 leaves).
netns_host() {
    local name=$1 addr=$2
    shift 2
    local ns="${NETNS_TAG}$name"
    ip netns add "$ns"
    NETNS_HOSTS+=("$name")
    ip link add name eth0 netns "$ns" type veth peer name "p$name" netns "${NETNS_TAG}sw"
    ip -n "${NETNS_TAG}sw" link set "p$name" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$addr" dev eth0
    ip -n "$ns" link set eth0 up
    local r
    for r in "$@"; do
        if [ "$r" = default ]; then
            ip -n "$ns" route add default dev eth0
        else
            # shellcheck disable=SC2086
            ip -n "$ns" route add $r dev eth0
        fi
    done
}

# netns_peer <host> <device id> [test peer flags ...]: runs the test peer in that host; output in $NETNS_DIR/<host>.log.
# A host of its own: its folders are in $NETNS_DIR/<host>, whatever the caller's XDG folders, and it shares no session
# bus with the caller (nor its keyring: the peer keeps a temporary identity).
# Its standard input is the FIFO $NETNS_DIR/<host>.in, held open here, so that netns_cmd can send it line commands
# (with --commands).
netns_peer() {
    local name=$1 id=$2
    shift 2
    local home="$NETNS_DIR/$name"
    mkdir -p "$home/dl"
    mkfifo "$NETNS_DIR/$name.in"
    local fd
    exec {fd}<>"$NETNS_DIR/$name.in"
    ip netns exec "${NETNS_TAG}$name" env HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" \
        ASAN_OPTIONS=detect_leaks=0 "$PEER" --config "$home/prefs.ini" --name "host $name" --device-id "$id" \
        --port 0 --download-dir "$home/dl" "$@" <&$fd >"$NETNS_DIR/$name.log" 2>&1 &
    NETNS_PIDS+=($!)
}

# netns_cmd <host> <command line>: sends a line command to the host's test peer (see its commands.h).
netns_cmd() {
    printf '%s\n' "$2" >"$NETNS_DIR/$1.in"
}

# netns_wait_for <host> <regex> [seconds]: waits until the host's output has a matching line.
netns_wait_for() {
    local name=$1 pattern=$2 limit=${3:-20}
    local i
    for ((i = 0; i < limit * 20; i++)); do
        grep -Eq -- "$pattern" "$NETNS_DIR/$name.log" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "FAIL: $name never printed /$pattern/; its output:"
    cat "$NETNS_DIR/$name.log"
    return 1
}

# netns_last_devices <host>: the last device list the host printed.
netns_last_devices() {
    grep '^devices ' "$NETNS_DIR/$1.log" | tail -n 1
}

netns_fail() {
    {
        echo "FAIL: $*"
        local h
        for h in "${NETNS_HOSTS[@]}"; do
            echo "--- $h"
            cat "$NETNS_DIR/$h.log" 2>/dev/null || true
        done
    } >&2  # also seen when the failure happens inside $(...)
    exit 1
}

# netns_answer <host> <command line> [seconds]: sends a line command and prints its own answer line ("ok <name> ..."
# or "error <name>: ..."): the first one after the answers that command already had.
netns_answer() {
    local name=$1 line=$2 limit=${3:-30} cmd=${2%% *}
    local pattern="^(ok|error) $cmd( |:|\$)" before count i
    before=$(grep -cE -- "$pattern" "$NETNS_DIR/$name.log" 2>/dev/null || true)
    netns_cmd "$name" "$line"
    for ((i = 0; i < limit * 20; i++)); do
        count=$(grep -cE -- "$pattern" "$NETNS_DIR/$name.log" 2>/dev/null || true)
        [ "$count" -gt "$before" ] && break
        sleep 0.05
    done
    [ "$count" -gt "$before" ] || netns_fail "no answer to $cmd on $name"
    grep -E -- "$pattern" "$NETNS_DIR/$name.log" | sed -n "$((before + 1))p"
}

# netns_ask <host> <command line> [seconds]: as netns_answer, but prints only the result after "ok <name> " and
# fails the test on "error".
netns_ask() {
    local cmd=${2%% *} line
    line=$(netns_answer "$@")
    case "$line" in
    error*) netns_fail "$1: $line" ;;
    esac
    line=${line#ok "$cmd"}
    printf '%s\n' "${line# }"
}

# netns_two_peers: hosts a (10.77.0.1, device $A) and b (10.77.0.2, device $B) on one subnet, each running the test
# peer with discovery and line commands, and a has seen b.
A=aaaaaaaaaaaaaaa1
B=bbbbbbbbbbbbbbb2
netns_two_peers() {
    netns_host a 10.77.0.1/24
    netns_host b 10.77.0.2/24
    netns_peer a $A --discover --commands
    netns_peer b $B --discover --commands
    netns_wait_for a "^devices .*$B@10\.77\.0\.2"
}

# netns_pair_a_with_b: a asks b to pair and b accepts; prints the code both showed.
netns_pair_a_with_b() {
    netns_ask b accept-pairs >/dev/null
    netns_ask a "pair $B" 40
}
