#!/usr/bin/env bash
# A paired device served through a connection flood, in network namespaces (root only; not part of CI). Host f
# floods b's TLS server from 100 addresses (bench/flood_clients.py: plain TCP connections that never begin TLS and
# TLS clients without a certificate that then send nothing, each opened again as soon as b cuts it). Meanwhile the
# paired host a lists b's shared folder and sends b a small file, <rounds> times each, timing every answer; then it
# sends 1 GiB and the copy is compared with the source. Prints the slowest listing and send, and the flood's counts.
#   bench/flood_bench.sh <tavelo-test-peer> [plain connections] [idle TLS clients] [rounds]
set -euo pipefail
PEER=$1
PLAIN=${2:-300}
TLS=${3:-100}
ROUNDS=${4:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/e2e/netns_lib.sh"
netns_require_root
netns_setup

netns_two_peers
netns_pair_a_with_b >/dev/null
netns_wait_for a "^devices .*$B@10\.77\.0\.2:paired" 30 # b (and so a's address on b) is known again after the pairing
PORT=$(netns_ask b device | python3 -c 'import json,sys; print(json.load(sys.stdin)["port"])')
mkdir -p "$NETNS_DIR/b/shared" "$NETNS_DIR/a/files"
printf 'hello' >"$NETNS_DIR/b/shared/hello.txt"
head -c 100000 /dev/urandom >"$NETNS_DIR/a/files/small.bin"
netns_ask b "share docs $NETNS_DIR/b/shared" >/dev/null
netns_ask b "auto-accept on" >/dev/null
netns_ask b watch-transfers >/dev/null

netns_host f 10.77.0.100/24
for ((i = 101; i <= 200; i++)); do
    ip -n "${NETNS_TAG}f" addr add "10.77.0.$i/24" dev eth0
done
ip netns exec "${NETNS_TAG}f" python3 "$HERE/flood_clients.py" 10.77.0.2 "$PORT" "$PLAIN" "$TLS" 10.77.0.101 100 \
    >"$NETNS_DIR/flood.log" 2>&1 &
NETNS_PIDS+=($!)
for ((i = 0; i < 100; i++)); do # until the flood holds what b lets in
    grep -q "^flood" "$NETNS_DIR/flood.log" 2>/dev/null && [ "$(grep -c '^flood' "$NETNS_DIR/flood.log")" -ge 3 ] && break
    sleep 0.1
done
echo "flood under way: $(tail -n 1 "$NETNS_DIR/flood.log")"

ms() { echo $(($(date +%s%N) / 1000000)); }
SLOWEST_LIST=0 SLOWEST_SEND=0 FAILED=0
for ((r = 1; r <= ROUNDS; r++)); do
    t0=$(ms)
    listing=$(netns_answer a "browse $B docs" 30)
    t1=$(ms)
    [ "$listing" = "ok browse hello.txt:5" ] || { echo "listing $r: $listing"; FAILED=$((FAILED + 1)); }
    id=$(netns_ask a "send $B $NETNS_DIR/a/files/small.bin" 30)
    state=$(netns_ask b "wait $id 30" 30)
    t2=$(ms)
    [ "$state" = completed ] || { echo "send $r: $state"; FAILED=$((FAILED + 1)); }
    SLOWEST_LIST=$((t1 - t0 > SLOWEST_LIST ? t1 - t0 : SLOWEST_LIST))
    SLOWEST_SEND=$((t2 - t1 > SLOWEST_SEND ? t2 - t1 : SLOWEST_SEND))
    echo "round $r: listing $((t1 - t0)) ms, send $((t2 - t1)) ms"
done

BIG=$(mktemp /tmp/tavelo-flood-XXXXXX.bin)
trap 'rm -f "$BIG"; netns_cleanup' EXIT
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$BIG"
t0=$(ms)
id=$(netns_ask a "send $B $BIG" 120)
state=$(netns_ask b "wait $id 900" 900)
t1=$(ms)
same=no
cmp -s "$BIG" "$NETNS_DIR/b/dl/$(basename "$BIG")" && same=yes
echo "1 GiB: $state in $((t1 - t0)) ms, identical: $same"
echo "flood at the end: $(tail -n 1 "$NETNS_DIR/flood.log")"
echo "b refused or cut (log lines): $(grep -c '\[Pairing\] refused' "$NETNS_DIR/b.log" || true)"
echo "slowest listing $SLOWEST_LIST ms, slowest send $SLOWEST_SEND ms, $FAILED of $((2 * ROUNDS)) not served"
[ "$FAILED" -eq 0 ] && [ "$state" = completed ] && [ "$same" = yes ]
