#!/usr/bin/env bash
# The native hasher, as the App calls it through the native core, against `openssl dgst -sha256` on the same 1 GiB
# file in the same run (every round's digest compared), and the empty async call rate.
# Usage: bench/core_bench.sh <build dir with -DTAVELO_BUILD_BENCH=ON, e.g. build/release>
set -euo pipefail
build=${1:-build/release}
file=$(mktemp /tmp/tavelo-bench-XXXXXX)
json=$(mktemp /tmp/tavelo-bench-XXXXXX.json)
trap 'rm -f "$file" "$json"' EXIT
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$file"
cat "$file" > /dev/null  # both sides read from the page cache

TAVELO_BENCH_FILE="$file" "$build/bench/core_bench" --benchmark_out="$json" --benchmark_out_format=json \
    --benchmark_enable_random_interleaving=true

python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def median(name, key):
    values = sorted(r[key] for r in runs if r["run_name"] == name and r.get("run_type") == "iteration")
    return values[len(values) // 2]
native = median("NativeHasher/iterations:1/repeats:5/real_time", "bytes_per_second")
reference = median("OpensslDgst/iterations:1/repeats:5/real_time", "bytes_per_second")
calls = [r["items_per_second"] for r in runs if r["run_name"].startswith("EmptyAsyncRoundTrip")][0]
print(f"native hasher {native / 2**30:.2f} GiB/s, openssl dgst -sha256 {reference / 2**30:.2f} GiB/s, "
      f"ratio {native / reference:.2f} (target >= 0.95)")
print(f"empty async call round trip: {calls:,.0f} calls/s")
PY
