#!/usr/bin/env bash
# Sending files between two test peers over loopback TLS, end to end (both hashes included), against a reference
# doing the same work in the same run: bench/tls_reference.py (sender hashes, TLS 1.3 with the same cipher carries
# the bytes, receiver hashes and writes; for a tree: hash, tar over the TLS pipe, extract, hash). Every round of
# both proves its bytes (count and SHA-256 of what the receiver wrote, a tree file by file) or the benchmark stops.
# Root only: both peers run in a network namespace of their own; not part of CI. Medians of the rounds.
#  1. one 1 GiB file (target: ours <= 0.75 x the reference in every quiet run); both peers' 50 ms event-loop timer is watched during
#     it (target: never more than 20 ms late), and again while the reference runs and the peers are idle: on a
#     loaded machine that is the lateness the scheduler alone causes
#  2. 10,000 files of 4 KiB (target: ours <= 0.75 x the reference). One offer lists every file on one line, and a
#     receiver drops a line above 1,048,576 characters: about 6,000 files of these names fit, so 10,000 files go
#     as two sends of 5,000 unless a count is given.
#
#   bench/transfer_bench.sh <tavelo-test-peer of a release build> [rounds] [files per send]
set -euo pipefail
PEER=$1
ROUNDS=${2:-5}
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
        --tick-ms 50 --commands <&$fd >"$NETNS_DIR/$name.log" 2>&1 &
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
# path, one after the other); then the received files are compared with the sources (count, size and SHA-256).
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
    for path in "$@"; do
        same_tree "$path" "$NETNS_DIR/r/dl/$(basename "$path")" || netns_fail "ours: $path arrived different"
    done
    echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}
# same_tree <source> <copy>: the same files (a file or a folder) with the same SHA-256 digests.
same_tree() {
    [ -e "$2" ] || return 1
    [ "$( (cd "$(dirname "$1")" && find "$(basename "$1")" -type f -print0 | sort -z | xargs -0 sha256sum))" = \
        "$( (cd "$(dirname "$2")" && find "$(basename "$2")" -type f -print0 | sort -z | xargs -0 sha256sum))" ]
}
# reference <file|tree> <source>: seconds of one verified reference transfer; stops the benchmark when it failed.
reference() {
    local out="$DATA/ref.out" line
    rm -rf "$out"
    sync
    line=$(ip netns exec "$NS" python3 "$(dirname "$0")/tls_reference.py" "$1" "$2" "$out" "$DATA/c.pem" \
        "$DATA/k.pem" 10.77.0.1) || netns_fail "the reference did not deliver $2"
    read -r REF_SECONDS REF_CIPHER REF_BYTES <<<"$line"
    [ "$REF_CIPHER" = "$CIPHER" ] || netns_fail "the reference used $REF_CIPHER, ours $CIPHER"
    echo "$REF_SECONDS"
}
# late_ms <log lines before>...: the worst lateness of the peers' 50 ms timer since those line counts.
log_lines() { wc -l <"$NETNS_DIR/s.log"; wc -l <"$NETNS_DIR/r.log"; }
late_ms() {
    { tail -n +$(($1 + 1)) "$NETNS_DIR/s.log"; tail -n +$(($2 + 1)) "$NETNS_DIR/r.log"; } |
        awk '/^ticks / { if ($4 > m) m = $4 } END { print m + 0 }'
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

O=() R=() L=() I=()
for ((i = 1; i <= ROUNDS; i++)); do
    mapfile -t before < <(log_lines)
    O+=("$(ours "$DATA/big.bin")")
    L+=("$(late_ms "${before[@]}")")
    mapfile -t before < <(log_lines)
    R+=("$(reference file "$DATA/big.bin")")
    I+=("$(late_ms "${before[@]}")") # the same timers with nothing to do: what the machine's load alone costs
    echo "1 GiB round $i: ours ${O[-1]} s (event loops at most ${L[-1]} ms late; idle meanwhile ${I[-1]} ms)," \
        "reference ${R[-1]} s"
done
report "1 GiB file" 0.75 "${O[@]}" -- "${R[@]}"
echo "1 GiB file: the 50 ms timers were at most $(printf '%s\n' "${L[@]}" | sort -n | tail -n 1) ms late (target <= 20);" \
    "idle while the reference ran, at most $(printf '%s\n' "${I[@]}" | sort -n | tail -n 1) ms"

O=() R=()
for ((i = 1; i <= ROUNDS; i++)); do
    O+=("$(ours "$DATA"/tree/part*)")
    R+=("$(reference tree "$DATA/tree")")
    echo "10,000 files round $i: ours ${O[-1]} s, reference ${R[-1]} s"
done
report "10,000 files of 4 KiB ($PER_SEND per send)" 0.75 "${O[@]}" -- "${R[@]}"
echo "the machine is shared: compare the ratios of one run, not the times"
