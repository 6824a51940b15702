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

# call <host> <command line> [seconds]: sends a command and prints its own answer line ("ok <name> ..." or
# "error <name>: ..."), the first one after the answers that command already had.
call() {
    local host=$1 line=$2 limit=${3:-30}
    local pattern="^(ok|error) ${line%% *}( |:|\$)"
    local before i answer
    before=$(grep -Ec "$pattern" "$NETNS_DIR/$host.log" || true)
    netns_cmd "$host" "$line"
    for ((i = 0; i < limit * 20; i++)); do
        [ "$(grep -Ec "$pattern" "$NETNS_DIR/$host.log" || true)" -gt "$before" ] && break
        sleep 0.05
    done
    answer=$(grep -E "$pattern" "$NETNS_DIR/$host.log" | sed -n "$((before + 1))p")
    [ -n "$answer" ] || netns_fail "no answer to '$line' on $host"
    printf '%s\n' "$answer"
}

# expect <actual> <wanted> <what>
expect() {
    [ "$1" = "$2" ] || netns_fail "$3: got '$1', wanted '$2'"
}

A=aaaaaaaaaaaaaaa1
B=bbbbbbbbbbbbbbb2
netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
netns_peer a $A --discover --commands
netns_peer b $B --discover --commands
netns_wait_for a "^devices .*$B@10\.77\.0\.2"
netns_cmd b accept-pairs
netns_result b accept-pairs >/dev/null
netns_cmd a "pair $B"
netns_result a pair 40 >/dev/null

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
expect "$(call b "share docs $W")" "ok share docs" "share"
expect "$(call b "share ro $R ro")" "ok share ro" "share read-only"

expect "$(call a "browse $B /")" "ok browse docs/ ro/" "top level"
expect "$(call a "browse $B docs")" "ok browse hello.txt:12 keep.txt:8 photos/" "listing"
expect "$(call a "browse $B docs/../..")" "error browse: Access denied" "listing outside"

expect "$(call a "download $B docs/photos/big.bin $L/got/big.bin" 60)" "ok download 5000000" "download"
cmp "$W/photos/big.bin" "$L/got/big.bin" || netns_fail "downloaded file differs"
expect "$(call a "download $B ro/only.txt $L/only.txt")" "ok download 9" "download from a read-only folder"
expect "$(call a "download $B docs/missing.txt $L/missing.txt")" "error download: Not found" "missing file"

expect "$(call a "upload $B $L/up.bin docs/incoming" 60)" "ok upload 3000000" "upload"
for ((i = 0; i < 200; i++)); do
    cmp -s "$L/up.bin" "$W/incoming/up.bin" && break
    sleep 0.05
done
cmp "$L/up.bin" "$W/incoming/up.bin" || netns_fail "uploaded file differs"
expect "$(call a "upload $B $L/up.bin ro")" \
    "error upload: Folder is read-only. The owner needs to disable read-only in Sharing settings." "read-only upload"
expect "$(ls -A "$R")" "only.txt" "read-only folder"

expect "$(call a "upload-cut $B $L/keep.txt docs 1000000" 60)" "ok upload-cut 1000000" "cut upload"
netns_wait_for b "upload to .*/keep\.txt ended at [0-9]+ of 2000000 bytes; discarded" 30 ||
    netns_fail "b did not discard the cut upload"
expect "$(cat "$W/keep.txt")" "original" "file under a cut upload"
expect "$(ls -A "$W" | tr '\n' ' ')" "hello.txt incoming keep.txt photos " "shared folder after the uploads"
echo "PASS folders"
