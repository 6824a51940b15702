#!/usr/bin/env bash
# An update download of 1 GiB from `openssl s_server -WWW` through the update service (download, then its SHA-256
# check over the saved file) against `curl -o` followed by `openssl dgst -sha256` of the same file, in the same run, alternating.
# Both do the same work: the same bytes over the same TLS server, one digest pass over the saved file; every saved
# file's size and digest are compared with the source's. Prints the medians, the ratio (target <= 1.3) and our peak
# resident memory (target < 100 MB).
# Usage: bench/update_download_bench.sh <build dir with -DTAVELO_BUILD_BENCH=ON, e.g. build/release> [rounds]
set -euo pipefail
build=$(realpath "${1:-build/release}")
rounds=${2:-5}
size=$((1024 * 1024 * 1024))
work=$(mktemp -d /tmp/tavelo-update-bench-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir served ours reference
head -c "$size" /dev/urandom > served/big.bin
digest=$(sha256sum served/big.bin | cut -d' ' -f1)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Bench CA" \
    -addext basicConstraints=critical,CA:TRUE -keyout ca.key -out ca.pem 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=IP:127.0.0.1 -CA ca.pem -CAkey ca.key -keyout key.pem -out cert.pem 2>/dev/null

port=$((20000 + RANDOM % 20000))
(cd served && exec openssl s_server -WWW -accept "127.0.0.1:$port" -cert ../cert.pem -key ../key.pem -quiet \
    </dev/null >/dev/null 2>&1) &
pids+=($!)
for _ in $(seq 50); do curl -s --cacert ca.pem -o /dev/null "https://127.0.0.1:$port/ca.pem" 2>/dev/null && break; sleep 0.1; done
url="https://127.0.0.1:$port/big.bin"

ours=()
reference=()
rss=()
for r in $(seq "$rounds"); do
    rm -f ours/* reference/*
    start=$EPOCHREALTIME
    read -r saved seconds peak < <("$build/bench/update_download" "$url" "$work/ours" "$digest" "$size" ca.pem)
    end=$EPOCHREALTIME
    [ "$(stat -c %s "$saved")" -eq "$size" ] || { echo "our download has the wrong size"; exit 1; }
    [ "$(sha256sum "$saved" | cut -d' ' -f1)" = "$digest" ] || { echo "our download has the wrong digest"; exit 1; }
    ours+=("$(python3 -c "print($end - $start)")")
    rss+=("$peak")

    start=$EPOCHREALTIME
    curl -s --cacert ca.pem -o reference/big.bin "$url"
    ref_digest=$(openssl dgst -sha256 -r reference/big.bin | cut -d' ' -f1)
    end=$EPOCHREALTIME
    [ "$ref_digest" = "$digest" ] && [ "$(stat -c %s reference/big.bin)" -eq "$size" ] \
        || { echo "the reference download differs"; exit 1; }
    reference+=("$(python3 -c "print($end - $start)")")
done
python3 - "${ours[*]}" "${reference[*]}" "${rss[*]}" <<'PY'
import statistics, sys
ours, reference, rss = ([float(v) for v in a.split()] for a in sys.argv[1:4])
o, r = statistics.median(ours), statistics.median(reference)
print(f"curl -o + openssl dgst      {r:6.2f} s  ({1024 / r:5.0f} MiB/s, median of {len(reference)})")
print(f"downloadInstaller + digest   {o:6.2f} s  ({1024 / o:5.0f} MiB/s)  ratio {o / r:.2f}  (target <= 1.30)")
print(f"our peak resident memory     {max(rss) / 1024:6.1f} MB (max of the runs; target < 100 MB)")
print("all runs (s): ours", [round(v, 2) for v in ours], "reference", [round(v, 2) for v in reference])
PY
