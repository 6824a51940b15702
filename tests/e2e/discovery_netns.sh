#!/usr/bin/env bash
# Discovery between test peers in network namespaces.
#   discovery_netns.sh <tavelo-test-peer> <case>
# Cases: broadcast, directed, remembered, paired-only, sweep.
set -euo pipefail
PEER=$1
CASE=$2
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
netns_setup

A=aaaaaaaaaaaaaaa1
B=bbbbbbbbbbbbbbb2
C=ccccccccccccccc3

# No peer ever lists itself, although it hears its own broadcasts.
check_no_self() {
    local h id
    for h in a:$A b:$B c:$C; do
        id=${h#*:}
        if grep -q "^devices .*$id@" "$NETNS_DIR/${h%%:*}.log" 2>/dev/null; then
            netns_fail "${h%%:*} lists itself"
        fi
    done
}

case "$CASE" in
broadcast)
    # Host addresses without a subnet route: only 255.255.255.255 (through the default route) reaches the
    # others; the directed broadcast 10.77.0.255 has no on-link route and goes nowhere.
    netns_host a 10.77.0.1/32 default
    netns_host b 10.77.0.2/32 default
    netns_peer a $A --discover
    netns_peer b $B --discover
    netns_wait_for a "^devices .*$B@10\.77\.0\.2:discovered"
    netns_wait_for b "^devices .*$A@10\.77\.0\.1:discovered"
    ;;
directed)
    # A subnet and no default route: 255.255.255.255 cannot leave, the directed broadcast can.
    netns_host a 10.77.0.1/24
    netns_host b 10.77.0.2/24
    netns_peer a $A --discover
    netns_peer b $B --discover
    netns_wait_for a "^devices .*$B@10\.77\.0\.2"
    netns_wait_for b "^devices .*$A@10\.77\.0\.1"
    ;;
remembered)
    # No broadcast leaves any host; a and b have a host route to each other, c to both. a has b paired and
    # remembers its address: a's unicast announcement reaches b, whose reply puts b into a's list. Nobody
    # knows c, so c hears nothing and nobody hears c.
    netns_host a 10.77.0.1/32 "10.77.0.2/32" "10.77.0.3/32"
    netns_host b 10.77.0.2/32 "10.77.0.1/32" "10.77.0.3/32"
    netns_host c 10.77.0.3/32 "10.77.0.1/32" "10.77.0.2/32"
    netns_peer c $C --discover
    netns_peer a $A --discover --paired $B --remember $B=10.77.0.2
    netns_peer b $B --discover
    netns_wait_for b "^devices .*$A@10\.77\.0\.1:discovered"
    netns_wait_for a "^devices .*$B@10\.77\.0\.2:paired"
    netns_wait_for c "^discovering .*: yes"
    grep -q "^devices " "$NETNS_DIR/c.log" && netns_fail "c heard an announcement"
    grep -q "^devices .*$C@" "$NETNS_DIR/a.log" "$NETNS_DIR/b.log" && netns_fail "c was heard"
    ;;
paired-only)
    # a shows itself to its paired b only: it hears everyone but answers b alone.
    netns_host a 10.77.0.1/24 default
    netns_host b 10.77.0.2/24 default
    netns_host c 10.77.0.3/24 default
    netns_peer a $A --discover --paired-only --paired $B
    netns_peer b $B --discover
    netns_peer c $C --discover
    netns_wait_for a "^devices .*$B@10\.77\.0\.2:paired"
    netns_wait_for a "^devices .*$C@10\.77\.0\.3:discovered"
    netns_wait_for b "^devices .*$A@10\.77\.0\.1"
    netns_wait_for c "^devices .*$B@10\.77\.0\.2"
    # Wait out a's reply burst (0.8 s) and a scan tick before checking that c never heard a.
    sleep 2.5
    grep -q "^devices .*$A@" "$NETNS_DIR/c.log" && netns_fail "c heard the paired-only device"
    ;;
sweep)
    # With a 1 s stale window and a 200 ms sweep, a drops b soon after b stops.
    netns_host a 10.77.0.1/24 default
    netns_host b 10.77.0.2/24 default
    netns_peer a $A --discover --stale-after-s 1 --sweep-ms 200
    netns_peer b $B --discover
    netns_wait_for a "^devices .*$B@10\.77\.0\.2"
    kill "${NETNS_PIDS[1]}"
    # A bound generous enough for a loaded machine; the loop ends as soon as b is gone.
    for ((i = 0; i < 600; i++)); do
        last=$(netns_last_devices a)
        [[ "$last" != *"$B@"* ]] && break
        sleep 0.05
    done
    [[ "$(netns_last_devices a)" == *"$B@"* ]] && netns_fail "b was never swept"
    ;;
*)
    echo "unknown case $CASE"
    exit 2
    ;;
esac
check_no_self
echo "PASS: $CASE"
