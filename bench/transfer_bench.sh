#!/usr/bin/env bash
# Sending files between two test peers over loopback TLS, end to end (the sender's hashing included), against the
# same bytes through `openssl s_server`/`s_client` with the same cipher plus one `sha256sum`, in the same run
# (root only: both peers run in a network namespace of their own; not part of CI).
#  1. one 1 GiB file (target: ours <= 1.3 x the reference)
#  2. many files of 4 KiB (target: ours <= 3 x one `tar | openssl s_client` pipe of the same tree). One offer
#     lists every file on one line, and a receiver drops a line above 1,048,576 characters: about 6,000 files
#     of these names fit, so 10,000 files go as two sends of 5,000 unless a count is given.
#
#   bench/transfer_bench.sh <tavelo-test-peer of a release build> [rounds] [files per send]
set -euo pipefail
PEER=$1
ROUNDS=${2:-3}
PER_SEND=${3:-5000}
. "$(dirname "$0")/../tests/e2e/netns_lib.sh"
netns_require_root
netns_setup
netns_host a 10.77.0.1/24 default
NS="${NETNS_TAG}a"
A=aaaaaaaaaaaaaaa1
B=bbbbbbbbbbbbbbb2

# Two peers in the same namespace: "s" sends, "r" receives, over 10.77.0.1 (the loopback path of the kernel).
peer_in() {  # peer_in <name> <device id>
    local name=$1 id=$2 home="$NETNS_DIR/$1" fd
    mkdir -p "$home/dl"
    mkfifo "$NETNS_DIR/$name.in"
    exec {fd}<>"$NETNS_DIR/$name.in"
    ip netns exec "$NS" env HOME="$home" XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen \
        "$PEER" --config "$home/prefs.ini" --name "host $name" --device-id "$id" --port 0 --download-dir "$home/dl" \
        --commands <&$fd >"$NETNS_DIR/$name.log" 2>&1 &
    NETNS_PIDS+=($!)
    NETNS_HOSTS+=("$name")
}
port_of() {  # the TLS port a peer listens on
    netns_ask "$1" device | python3 -c 'import json,sys; print(json.load(sys.stdin)["port"])'
}
now_ns() { date +%s%N; }

peer_in s $A
peer_in r $B
netns_wait_for s '^download folder' >/dev/null
netns_wait_for r '^download folder' >/dev/null
sleep 0.5  # the servers bind after start-up
netns_ask s "add-device $B 10.77.0.1 $(port_of r)" >/dev/null
netns_ask r accept-pairs >/dev/null
netns_ask s "pair $B" 40 >/dev/null
RPORT=$(port_of r)  # the server binds again with the new pin
netns_ask s "add-device $B 10.77.0.1 $RPORT" >/dev/null
netns_ask s watch-transfers >/dev/null
netns_ask r watch-transfers >/dev/null
netns_ask r "auto-accept on" >/dev/null
CIPHER=$(ip netns exec "$NS" openssl s_client -connect 10.77.0.1:"$RPORT" </dev/null 2>/dev/null |
    sed -n 's/.*Cipher is \(.*\)/\1/p' | head -n 1)
echo "negotiated cipher: $CIPHER"

DATA=$(mktemp -d /tmp/tavelo-transfer-bench-XXXXXX)
trap 'rm -rf "$DATA"; netns_cleanup' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$DATA/k.pem" -out "$DATA/c.pem" -days 1 -subj /CN=ref 2>/dev/null
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$DATA/big.bin"
mkdir -p "$DATA/tree"
python3 - "$DATA/tree" "$PER_SEND" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(10000):
    d = os.path.join(root, "part%d" % (i // int(sys.argv[2])), "d%02d" % (i // 500))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.bin" % i), "wb") as f:
        f.write(os.urandom(4096))
PY
cat "$DATA/big.bin" >/dev/null

# ours <path>...: seconds from the first send command to the receiver's end of the last transfer (one send per
# path, one after the other).
ours() {
    rm -rf "$NETNS_DIR/r/dl" && mkdir -p "$NETNS_DIR/r/dl"
    sync
    local t0 t1 id path
    t0=$(now_ns)
    for path in "$@"; do
        id=$(netns_ask s "send $B $path" 120) || netns_fail "send failed"
        [ "$(netns_ask r "wait $id 600" 600)" = completed ] || netns_fail "receive $id did not complete"
    done
    t1=$(now_ns)
    echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}
# reference <input command>: s_server receiving to a file, s_client sending what the command writes, then one
# sha256sum of the source.
reference() {
    local out="$NETNS_DIR/ref.out" t0 t1 port=44$((RANDOM % 900 + 100))
    rm -f "$out"
    ip netns exec "$NS" openssl s_server -quiet -naccept 1 -accept "$port" -cert "$DATA/c.pem" -key "$DATA/k.pem" \
        -ciphersuites "$CIPHER" >"$out" 2>/dev/null &
    local server=$!
    sleep 0.3
    sync
    t0=$(now_ns)
    bash -c "$1" | ip netns exec "$NS" openssl s_client -quiet -no_ign_eof -connect 10.77.0.1:"$port" \
        -ciphersuites "$CIPHER" 2>/dev/null
    wait "$server" || true
    bash -c "$2" >/dev/null
    t1=$(now_ns)
    echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}

report() {  # report <name> <target> <ours...> -- <reference...>
    python3 - "$@" <<'PY'
import statistics, sys
name, target, rest = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
cut = rest.index("--")
ours, ref = [float(x) for x in rest[:cut]], [float(x) for x in rest[cut + 1:]]
o, r = statistics.median(ours), statistics.median(ref)
print(f"{name}: ours {o:.2f} s, reference {r:.2f} s (medians of {len(ours)}), ratio {o / r:.2f} (target <= {target})")
PY
}

O=() R=()
for ((i = 1; i <= ROUNDS; i++)); do
    O+=("$(ours "$DATA/big.bin")")
    R+=("$(reference "cat '$DATA/big.bin'" "sha256sum '$DATA/big.bin'")")
    echo "1 GiB round $i: ours ${O[-1]} s, reference ${R[-1]} s"
done
report "1 GiB file" 1.3 "${O[@]}" -- "${R[@]}"

O=() R=()
for ((i = 1; i <= ROUNDS; i++)); do
    O+=("$(ours "$DATA"/tree/part*)")
    R+=("$(reference "tar -C '$DATA' -cf - tree" "true")")
    echo "10,000 files round $i: ours ${O[-1]} s, reference ${R[-1]} s"
done
report "10,000 files of 4 KiB ($PER_SEND per send)" 3 "${O[@]}" -- "${R[@]}"
