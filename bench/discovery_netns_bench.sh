#!/usr/bin/env bash
# Discovery figures across network namespaces (root only; not part of CI):
#  1. how long after a peer starts the other lists it, and after that peer's first announcement (target: < 1 s);
#  2. the listening peer's CPU use and how late an unrelated 50 ms timer fires while a third host floods its
#     discovery port with 10,000 datagrams per second, against the same timer with no flood.
#
#   bench/discovery_netns_bench.sh <tavelo-test-peer> [rounds] [flood seconds]
set -euo pipefail
PEER=$1
ROUNDS=${2:-5}
FLOOD_S=${3:-5}
. "$(dirname "$0")/../tests/e2e/netns_lib.sh"
netns_require_root

now_ms() { date +%s%3N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
max_late() { grep '^ticks ' "$1" | awk -v from="$2" 'NR > from && $4 > m {m = $4} END {print m + 0}'; }

A=aaaaaaaaaaaaaaa1
B=bbbbbbbbbbbbbbb2

echo "== time until listed"
for ((r = 1; r <= ROUNDS; r++)); do
    (
        netns_setup
        netns_host a 10.77.0.1/24 default
        netns_host b 10.77.0.2/24 default
        netns_peer a $A --discover
        netns_wait_for a "^discovering" >/dev/null
        t0=$(now_ms)
        netns_peer b $B --discover
        netns_wait_for a "^devices .*$B@" >/dev/null
        listed=$(grep -m1 "^devices .*$B@" "$NETNS_DIR/a.log" | awk '{print $2}')
        netns_wait_for b "^discovering" >/dev/null
        announced=$(grep -m1 "^discovering" "$NETNS_DIR/b.log" | awk '{print $2}')
        after=$((listed - announced))
        echo "round $r: listed $((listed - t0)) ms after start, $((after < 0 ? 0 : after)) ms after the first announcement"
    )
done

flood() {  # flood <host> <kind> <seconds>
    ip netns exec "${NETNS_TAG}$1" python3 - "$2" "$3" <<'PY'
import json, os, socket, sys, time
kind, seconds = sys.argv[1], float(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
device = {"id": "fl00d", "name": "flood", "ipAddress": "10.77.0.3", "port": 1}
fixed = json.dumps({"magic": "TAVELO_TRANSFER_V1", "type": "discovery", "device": device, "timestamp": 1}).encode()
sent, start = 0, time.monotonic()
while time.monotonic() - start < seconds:
    for _ in range(100):
        data = fixed if kind == "known" else json.dumps({"id": os.urandom(6).hex()}).encode()
        s.sendto(data, ("10.77.0.1", 53418))
        sent += 1
    time.sleep(max(0.0, start + sent / 10000.0 - time.monotonic()))
print(f"sent {sent} in {time.monotonic() - start:.1f} s")
PY
}

echo "== flood of 10,000 datagrams/s for ${FLOOD_S} s"
for kind in none junk known; do
    (
        netns_setup
        netns_host a 10.77.0.1/24 default
        netns_host c 10.77.0.3/24 default
        netns_peer a $A --discover --tick-ms 50
        netns_wait_for a "^discovering" >/dev/null
        sleep 1
        pid=${NETNS_PIDS[0]}
        before_lines=$(grep -c '^ticks ' "$NETNS_DIR/a.log" || true)
        c0=$(cpu_ticks "$pid")
        t0=$(now_ms)
        if [ $kind = none ]; then sleep "$FLOOD_S"; else flood c $kind "$FLOOD_S" >"$NETNS_DIR/flood.log"; fi
        c1=$(cpu_ticks "$pid")
        t1=$(now_ms)
        hz=$(getconf CLK_TCK)
        cpu=$(( (c1 - c0) * 1000 * 100 / hz / (t1 - t0) ))
        echo "$kind: cpu ${cpu}% of one core, 50 ms timer at most $(max_late "$NETNS_DIR/a.log" "$before_lines") ms late;" \
             "$(cat "$NETNS_DIR/flood.log" 2>/dev/null || echo 'no flood')"
    )
done
