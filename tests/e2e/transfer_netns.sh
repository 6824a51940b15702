#!/usr/bin/env bash
# Files between two paired test peers in network namespaces, driven by line commands.
#   transfer_netns.sh <tavelo-test-peer> tree     a folder tree (nested folders, empty files, names with spaces and
#                                                 non-ASCII, a 256 MiB file) arrives identical; a name already taken
#                                                 gets " (2)"; both sides record the transfer
#   transfer_netns.sh <tavelo-test-peer> resume   the link drops in the middle of a file; sent again, the transfer
#                                                 continues from where it stopped and the file arrives identical
set -euo pipefail
PEER=$1
CASE=$2
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
netns_setup

netns_two_peers
netns_pair_a_with_b >/dev/null
netns_ask a watch-transfers >/dev/null
netns_ask b watch-transfers >/dev/null

SRC=$NETNS_DIR/src
DL=$NETNS_DIR/b/dl

# The resume state is written and deleted on b's I/O pool, after the transfer has ended: wait until it is gone.
wait_resume_cleared() {
    for ((i = 0; i < 600; i++)); do
        [ -z "$(ls -A "$DL/.tavelo-resume" 2>/dev/null)" ] && return 0
        sleep 0.05
    done
    netns_fail "the resume state was left behind"
}

# tree_sums <folder>: "<sha256>  <relative path>" of every file below it, sorted.
tree_sums() {
    (cd "$1" && find . -type f ! -name '*.tavelopart' -print0 | sort -z | xargs -0 -r sha256sum)
}

case "$CASE" in
tree)
    mkdir -p "$SRC/Ordner mit Leerzeichen/tief/tiefer" "$SRC/Ordner mit Leerzeichen/leer-daneben"
    T="$SRC/Ordner mit Leerzeichen"
    printf 'hello\n' >"$T/a.txt"
    : >"$T/empty first.bin"
    : >"$T/tief/tiefer/zzz empty.bin"
    : >"$T/zz-last-empty"
    printf 'Grüße aus Köln – ünïcødé\n' >"$T/tief/Grüße – ünïcødé.txt"
    head -c 3000000 /dev/urandom >"$T/tief/tiefer/random.bin"
    # 256 MiB (hundreds of times any buffer on the way), mostly a hole (quick to make), with random bytes at its start,
    # middle and end.
    truncate -s 256M "$T/big file.img"
    for at in 0 134217728 268431360; do
        head -c 4096 /dev/urandom | dd of="$T/big file.img" bs=4096 seek=$((at / 4096)) conv=notrunc status=none
    done
    # A name the receiver already has: the copy lands beside it as "a (2).txt".
    mkdir -p "$DL/Ordner mit Leerzeichen"
    printf 'already here\n' >"$DL/Ordner mit Leerzeichen/a.txt"

    netns_ask b "auto-accept on" >/dev/null
    id=$(netns_ask a "send $B \"$T\"" 60) || netns_fail "send on a failed"
    [ "$(netns_ask b "wait $id 240" 250)" = completed ] || netns_fail "b did not complete $id"
    [ "$(netns_ask a "wait $id 30" 40)" = completed ] || netns_fail "a did not complete $id"

    wait_resume_cleared
    [ "$(cat "$DL/Ordner mit Leerzeichen/a.txt")" = "already here" ] || netns_fail "the existing file was replaced"
    mv "$DL/Ordner mit Leerzeichen/a (2).txt" "$DL/Ordner mit Leerzeichen/a.txt"
    diff <(tree_sums "$SRC") <(tree_sums "$DL") || netns_fail "the received tree differs"
    [ -z "$(find "$DL" -name '*.tavelopart')" ] || netns_fail "partial files were left"
    [ "$(stat -c %Y "$T/tief/tiefer/random.bin")" = "$(stat -c %Y "$DL/Ordner mit Leerzeichen/tief/tiefer/random.bin")" ] ||
        netns_fail "the modification time was not kept"
    netns_ask a history | grep -q "^$id send completed $T" || netns_fail "a has no history record of $id"
    netns_ask b history | grep -q "^$id receive completed " || netns_fail "b has no history record of $id"
    echo "PASS transfer tree $id"
    ;;
resume)
    mkdir -p "$SRC"
    head -c $((48 * 1024 * 1024)) /dev/urandom >"$SRC/movie.bin"
    netns_ask a "timeouts 5000 5000" >/dev/null
    netns_ask b "timeouts 5000 5000" >/dev/null
    netns_ask b "auto-accept on" >/dev/null
    # A slow link, so that it can be cut in the middle of the file.
    ip netns exec "${NETNS_TAG}a" tc qdisc add dev eth0 root tbf rate 64mbit burst 64kb latency 500ms
    id=$(netns_ask a "send $B $SRC/movie.bin" 60) || netns_fail "send on a failed"
    for ((i = 0; i < 600; i++)); do
        size=$(stat -c %s "$DL/movie.bin.tavelopart" 2>/dev/null || echo 0)
        [ "$size" -gt $((8 * 1024 * 1024)) ] && break
        sleep 0.05
    done
    ip -n "${NETNS_TAG}a" link set eth0 down
    [ "$(netns_ask b "wait $id 30" 40)" = failed ] || netns_fail "b did not fail $id when the link dropped"
    [ "$(netns_ask a "wait $id 30" 40)" = failed ] || netns_fail "a did not fail $id when the link dropped"
    kept=$(stat -c %s "$DL/movie.bin.tavelopart")
    [ "$kept" -gt 0 ] && [ "$kept" -lt $((48 * 1024 * 1024)) ] || netns_fail "b kept $kept bytes"
    # The resume state is written and deleted on b's I/O pool, after the transfer has ended.
    for ((i = 0; i < 600; i++)); do
        ls "$DL/.tavelo-resume/"*.json >/dev/null 2>&1 && break
        sleep 0.05
    done
    ls "$DL/.tavelo-resume/"*.json >/dev/null || netns_fail "b wrote no resume state"
    ip -n "${NETNS_TAG}a" link set eth0 up
    ip netns exec "${NETNS_TAG}a" tc qdisc del dev eth0 root

    id2=$(netns_ask a "send $B $SRC/movie.bin" 60) || netns_fail "send on a failed"
    [ "$(netns_ask b "wait $id2 120" 130)" = completed ] || netns_fail "b did not complete $id2"
    grep -q "receive $id2: resuming at $kept/$((48 * 1024 * 1024)) bytes (file 1/1)" "$NETNS_DIR/b.log" ||
        netns_fail "b did not resume at $kept"
    cmp "$SRC/movie.bin" "$DL/movie.bin" || netns_fail "the resumed file differs"
    wait_resume_cleared
    echo "PASS transfer resume at $kept bytes"
    ;;
*)
    echo "unknown case $CASE"
    exit 2
    ;;
esac
