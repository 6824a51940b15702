#!/usr/bin/env bash
# Download of a 1 GiB file with curl from the link share against `openssl s_server -WWW` serving the same file with
# the same certificate and TLS 1.3 cipher, in the same run (medians of the rounds; the reference goes last in odd
# rounds and first in even ones). Given 4 processors or more, curl, the hash and the servers run on processors of
# their own among those the benchmark was started on (curl on the second, the hash on the third, either server on the
# rest): left to the scheduler, one download swung between about 450 and 750 MiB/s. Every download is hashed as it arrives (curl into
# `openssl dgst`, not onto the disk, whose write-back held curl up for either server); its byte count and SHA-256
# must be the source's, or the benchmark stops; a server that does not start stops it too. The link share's first
# download (a fresh connection to a fresh server) is reported apart from the later ones.
# Usage: bench/link_share_bench.sh <build dir with -DTAVELO_BUILD_BENCH=ON, e.g. build/release> [rounds]
set -euo pipefail
fail() {
    echo "link_share_bench: $*" >&2
    exit 1
}
build=$(cd "${1:-build/release}" 2>/dev/null && pwd) || fail "no build folder ${1:-build/release}"
serve_bin="$build/bench/link_share_serve"
[ -x "$serve_bin" ] || fail "$serve_bin is missing (configure with -DTAVELO_BUILD_BENCH=ON and build it)"
rounds=${2:-5}
work=$(mktemp -d /tmp/tavelo-bench-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
head -c $((1024 * 1024 * 1024)) /dev/urandom > big.bin
source_sha=$(sha256sum big.bin | cut -d' ' -f1)
size=$(stat -c %s big.bin)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=bench -keyout key.pem -out cert.pem 2>/dev/null
cipher=(--tls13-ciphers TLS_AES_128_GCM_SHA256)
client=() hasher=() servers=()
# The processors this benchmark was given (taskset -c 4-7 bench/... keeps it on those), in order.
mapfile -t cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)), sep="\n")')
if ((${#cpus[@]} >= 4)); then
    rest=$(IFS=,; echo "${cpus[*]:3}")
    client=(taskset -c "${cpus[1]}") hasher=(taskset -c "${cpus[2]}") servers=(taskset -c "$rest")
fi

port=$((20000 + RANDOM % 20000))
${servers[@]+"${servers[@]}"} openssl s_server -WWW -accept "$port" -cert cert.pem -key key.pem -quiet \
    </dev/null >/dev/null 2>&1 &
pids+=($!)

serve() {  # starts a link share; sets share_url
    mkfifo "in.$1"
    ${servers[@]+"${servers[@]}"} "$serve_bin" cert.pem key.pem big.bin <"in.$1" >"url.$1" 2>"err.$1" &
    pids+=($!)
    exec {hold}>"in.$1"
    for _ in $(seq 100); do [ -s "url.$1" ] && break; sleep 0.05; done
    [ -s "url.$1" ] || fail "the link share did not start: $(cat "err.$1")"
    share_url=$(head -n 1 "url.$1")
}
speed() {  # bytes per second of one download, after checking what arrived
    local code bytes rate
    rm -f stats digest
    ${client[@]+"${client[@]}"} curl -k -s -S "${cipher[@]}" -o - \
        -w '%{stderr}%{http_code} %{size_download} %{speed_download}\n' "$1" 2>stats |
        ${hasher[@]+"${hasher[@]}"} openssl dgst -sha256 -r >digest || fail "download of $1 failed: $(cat stats)"
    read -r code bytes rate < <(tail -n 1 stats)
    [ "$code" = 200 ] && [ "$bytes" = "$size" ] || fail "$1: HTTP $code, $bytes of $size bytes"
    [ "$(cut -d' ' -f1 digest)" = "$source_sha" ] || fail "$1: the bytes differ from the source"
    echo "$rate"
}
started=false
for _ in $(seq 50); do
    curl -k -s -o /dev/null "https://127.0.0.1:$port/cert.pem" && started=true && break
    sleep 0.1
done
$started || fail "openssl s_server did not start on port $port"
cat big.bin > /dev/null  # both servers read from the page cache
first=()
later=()
reference=()
for r in $(seq "$rounds"); do
    if ((r % 2 == 0)); then reference+=("$(speed "https://127.0.0.1:$port/big.bin")"); fi
    serve "$r"
    first+=("$(speed "${share_url}f/0")")
    later+=("$(speed "${share_url}f/0")")
    if ((r % 2 == 1)); then reference+=("$(speed "https://127.0.0.1:$port/big.bin")"); fi
done
python3 - "${first[*]}" "${later[*]}" "${reference[*]}" <<'PY'
import statistics, sys
first, later, reference = ([float(v) for v in a.split()] for a in sys.argv[1:4])
mib = lambda v: v / 2**20
f, l, o = statistics.median(first), statistics.median(later), statistics.median(reference)
print(f"openssl s_server -WWW      {mib(o):8.0f} MiB/s  (median of {len(reference)})")
print(f"link share, first download {mib(f):8.0f} MiB/s  ratio {f / o:.2f}")
print(f"link share, later download {mib(l):8.0f} MiB/s  ratio {l / o:.2f}  (target >= 1.0)")
print("(downloads hashed as they arrive and checked; a shared machine: compare ratios, not speeds)")
print("all runs (MiB/s): first", [round(mib(v)) for v in first], "later", [round(mib(v)) for v in later],
      "openssl", [round(mib(v)) for v in reference])
PY
