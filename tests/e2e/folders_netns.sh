#!/usr/bin/env bash
# Shared folders between two test peers in network namespaces, driven by line commands: a pairs with b, browses
# b's shared folders, downloads from them, uploads into the writable one, is refused by the read-only one, and an
# upload cut off halfway leaves b's existing file as it was.
#   folders_netns.sh <tavelo-test-peer>
set -euo pipefail
PEER=$1
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
netns_setup

# expect <actual> <wanted> <what>
expect() {
    [ "$1" = "$2" ] || netns_fail "$3: got '$1', wanted '$2'"
}

netns_two_peers
netns_pair_a_with_b >/dev/null

W=$NETNS_DIR/b/shared
R=$NETNS_DIR/b/readonly
L=$NETNS_DIR/a/local
mkdir -p "$W/photos" "$R" "$L"
printf 'hello from b' >"$W/hello.txt"
head -c 5000000 /dev/urandom >"$W/photos/big.bin"
printf 'original' >"$W/keep.txt"
printf 'look only' >"$R/only.txt"
head -c 3000000 /dev/urandom >"$L/up.bin"
head -c 2000000 /dev/urandom >"$L/keep.txt"
expect "$(netns_answer b "share docs $W")" "ok share docs" "share"
expect "$(netns_answer b "share ro $R ro")" "ok share ro" "share read-only"

expect "$(netns_answer a "browse $B /")" "ok browse docs/ ro/" "top level"
expect "$(netns_answer a "browse $B docs")" "ok browse hello.txt:12 keep.txt:8 photos/" "listing"
expect "$(netns_answer a "browse $B docs/../..")" "error browse: Access denied" "listing outside"

expect "$(netns_answer a "download $B docs/photos/big.bin $L/got/big.bin" 60)" "ok download 5000000" "download"
cmp "$W/photos/big.bin" "$L/got/big.bin" || netns_fail "downloaded file differs"
expect "$(netns_answer a "download $B ro/only.txt $L/only.txt")" "ok download 9" "download from a read-only folder"
expect "$(netns_answer a "download $B docs/missing.txt $L/missing.txt")" "error download: Not found" "missing file"

expect "$(netns_answer a "upload $B $L/up.bin docs/incoming" 60)" "ok upload 3000000" "upload"
for ((i = 0; i < 600; i++)); do
    cmp -s "$L/up.bin" "$W/incoming/up.bin" && break
    sleep 0.05
done
cmp "$L/up.bin" "$W/incoming/up.bin" || netns_fail "uploaded file differs"
expect "$(netns_answer a "upload $B $L/up.bin ro")" \
    "error upload: Folder is read-only. The owner needs to disable read-only in Sharing settings." "read-only upload"
expect "$(ls -A "$R")" "only.txt" "read-only folder"

expect "$(netns_answer a "upload-cut $B $L/keep.txt docs 1000000" 60)" "ok upload-cut 1000000" "cut upload"
netns_wait_for b "upload to .*/keep\.txt ended at [0-9]+ of 2000000 bytes; discarded" 30 ||
    netns_fail "b did not discard the cut upload"
expect "$(cat "$W/keep.txt")" "original" "file under a cut upload"
expect "$(ls -A "$W" | tr '\n' ' ')" "hello.txt incoming keep.txt photos " "shared folder after the uploads"
echo "PASS folders"
