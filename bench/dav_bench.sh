#!/usr/bin/env bash
# The WebDAV drive against `rclone serve webdav` (with a password) on the same folder, same run, with curl as the
# client: GET and PUT of a 1 GiB file, medians of the rounds, ratios ours / reference (>= 1.0 wanted). Every transfer,
# each timed round's included, is proven by its byte count and SHA-256: a GET's bytes go to a file (in the page cache)
# that is hashed after the timed transfer, a PUT's stored file is hashed after it, and the pull hashes as it reads (in
# process). Then the peak RSS growth of the drive during a GET throttled to 16 MB/s, and a GET through the ADB
# simulator (--sim) against a direct pull through the same ADB stack (tavelo-dav-serve --pull), ratio >= 0.8 wanted.
#   bench/dav_bench.sh <build dir with tests/support/tavelo-dav-serve> [rounds, default 5]
set -euo pipefail
build=$1
rounds=${2:-5}
serve=$build/tests/support/tavelo-dav-serve
[ -x "$serve" ] || { echo "no $serve" >&2; exit 2; }
command -v rclone >/dev/null || { echo "rclone is needed" >&2; exit 2; }
. "$(dirname "$0")/../tests/usb/dav_lib.sh"
export ASAN_OPTIONS=detect_leaks=0

work=$(mktemp -d /var/tmp/dav_bench.XXXXXX)
cleanup() { dav_stop_all; [ -n "${rpid:-}" ] && kill "$rpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
size=$((1 << 30))
mkdir -p "$work/folder"
head -c $size /dev/urandom >"$work/folder/big.bin"
want=$(sha256sum <"$work/folder/big.bin" | cut -d' ' -f1)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# get <url> <user> <password>: seconds of one GET, after checking the bytes' count and SHA-256.
get() {
    local out
    out=$(curl -s -u "$2:$3" -o "$work/got.bin" -w '%{size_download} %{time_total}' "$1")
    [ "${out% *}" = "$size" ] || { echo "GET of $1 gave ${out% *} bytes" >&2; exit 1; }
    [ "$(sha256sum <"$work/got.bin" | cut -d' ' -f1)" = "$want" ] || { echo "GET of $1 gave other bytes" >&2; exit 1; }
    rm -f "$work/got.bin"
    echo "${out#* }"
}
put() { # put <url> <user> <password> <stored file>: seconds of one PUT of the file, after checking what was stored
    local out
    rm -f "$4"
    out=$(curl -s -u "$2:$3" -T "$work/folder/big.bin" -o /dev/null -w '%{size_upload} %{time_total}' "$1")
    [ "${out% *}" = "$size" ] || { echo "PUT to $1 sent ${out% *} bytes" >&2; exit 1; }
    [ "$(stat -c %s "$4")" = "$size" ] || { echo "PUT to $1 stored $(stat -c %s "$4") bytes" >&2; exit 1; }
    [ "$(sha256sum <"$4" | cut -d' ' -f1)" = "$want" ] || { echo "PUT to $1 stored other bytes" >&2; exit 1; }
    echo "${out#* }"
}
# pull: seconds of one direct pull through the simulator, after checking its count and SHA-256.
pull() {
    local pulled
    pulled=$("$serve" --sim "$work/folder" --pull big.bin --digest)
    [ "$(sed -nE 's/^bytes=([0-9]+).*/\1/p' <<<"$pulled")" = "$size" ] || { echo "pull gave: $pulled" >&2; exit 1; }
    [ "$(sed -n 's/^sha256=//p' <<<"$pulled")" = "$want" ] || { echo "pull gave other bytes: $pulled" >&2; exit 1; }
    sed -nE 's/.*seconds=([0-9.]+).*/\1/p' <<<"$pulled"
}

dav_start "$serve" --local "$work/folder"
ours=$DAV_URL ouser=$DAV_USER opass=$DAV_PASSWORD opid=$DAV_PID
rport=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rpass=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
rclone serve webdav "$work/folder" --addr "127.0.0.1:$rport" --user bench --pass "$rpass" >"$work/rclone.log" 2>&1 &
rpid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$rport/" && break; sleep 0.1; done
ref="http://127.0.0.1:$rport"

# A round that is not timed warms both up.
get "$ours/big.bin" "$ouser" "$opass" >/dev/null
get "$ref/big.bin" bench "$rpass" >/dev/null
put "$ours/ours.bin" "$ouser" "$opass" "$work/folder/ours.bin" >/dev/null
put "$ref/ref.bin" bench "$rpass" "$work/folder/ref.bin" >/dev/null

for _ in $(seq "$rounds"); do
    get "$ours/big.bin" "$ouser" "$opass" >>"$work/get.ours"
    get "$ref/big.bin" bench "$rpass" >>"$work/get.ref"
    put "$ours/ours.bin" "$ouser" "$opass" "$work/folder/ours.bin" >>"$work/put.ours"
    put "$ref/ref.bin" bench "$rpass" "$work/folder/ref.bin" >>"$work/put.ref"
done
report() { # report <name> <ours file> <reference file> <reference name>
    local o r
    o=$(median <"$2") r=$(median <"$3")
    awk -v n="$1" -v o="$o" -v r="$r" -v s="$size" -v rn="$4" 'BEGIN {
        printf "%-28s ours %7.1f MB/s   %s %7.1f MB/s   ratio %.2f\n", n, s / o / 1e6, rn, s / r / 1e6, r / o }'
}
echo "1 GiB, medians of $rounds rounds (a machine shared with other work: compare ratios, not speeds)"
report "GET" "$work/get.ours" "$work/get.ref" "rclone"
report "PUT" "$work/put.ours" "$work/put.ref" "rclone"

# Peak RSS growth of the drive during a GET throttled to 16 MB/s (a fresh server; 256 MiB of the file).
kill "$opid"
head -c $((256 << 20)) "$work/folder/big.bin" >"$work/folder/part.bin"
dav_start "$serve" --local "$work/folder"
before=$(awk '/VmRSS/ { print $2 }' "/proc/$DAV_PID/status")
curl -s -u "$DAV_USER:$DAV_PASSWORD" --limit-rate 16M -o /dev/null "$DAV_URL/part.bin"
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$DAV_PID/status")
echo "peak RSS growth during a 16 MB/s GET of 256 MiB: $(((peak - before) / 1024)) MiB (wanted under 64 MiB)"
kill "$DAV_PID"

# Through the ADB simulator: the drive's GET against a direct pull of the same file through the same stack.
dav_start "$serve" --sim "$work/folder"
get "$DAV_URL/big.bin" "$DAV_USER" "$DAV_PASSWORD" >/dev/null
pull >/dev/null
for _ in $(seq "$rounds"); do
    get "$DAV_URL/big.bin" "$DAV_USER" "$DAV_PASSWORD" >>"$work/get.sim"
    pull >>"$work/pull.sim"
done
report "GET over the simulator" "$work/get.sim" "$work/pull.sim" "pull"
