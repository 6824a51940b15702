#!/usr/bin/env bash
# The file explorer's two figures, each against a reference in the same run (medians; not part of CI):
#  1. A download of 1 GiB from a peer's shared folder over loopback TLS through FileExplorerNotifier, against the
#     engine's downloadRemoteFile alone (rounds alternate; every round's file is checked by size and SHA-256
#     against the source). Target: at least 0.95 of the reference's throughput, and the event loop never more
#     than 50 ms late during the explorer's rounds.
#  2. Listing a folder of 100,000 files through FileExplorerNotifier::navigateLocal, against
#     `find <dir> -maxdepth 1 -printf '%s %T@\n'` (its line count must equal our entry count). Target: at most
#     3 times the reference.
#
#   bench/explorer_bench.sh <explorer_bench of a release build> [rounds] [MiB]
set -euo pipefail
PROGRAM=$1
ROUNDS=${2:-3}
MIB=${3:-1024}
export QT_QPA_PLATFORM=offscreen
echo "load: $(uptime)"

echo "== 1. download of $MIB MiB: explorer against the engine alone, $ROUNDS rounds each"
"$PROGRAM" download "$MIB" "$ROUNDS"

echo "== 2. listing 100,000 files: navigateLocal against find"
DIR=$(mktemp -d /tmp/tavelo-explorer-bench-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
python3 - "$DIR" <<'PY'
import os, sys
d = sys.argv[1]
for i in range(100_000):
    with open(os.path.join(d, f"file-{i:06d}.txt"), "wb") as f:
        f.write(b"x" * (i % 97))
PY
find "$DIR" -maxdepth 1 -printf '%s %T@\n' >/dev/null  # warm the cache for both
times=()
for _ in $(seq 5); do
    start=$(date +%s%N)
    lines=$(find "$DIR" -maxdepth 1 -mindepth 1 -printf '%s %T@\n' | wc -l)
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
done
FIND_US=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
OURS=$("$PROGRAM" list "$DIR" 5)
echo "ours: $OURS"
ENTRIES=$(echo "$OURS" | sed -n 's/^entries \([0-9]*\) .*/\1/p')
OURS_MS=$(echo "$OURS" | sed -n 's/.*median_ms \([0-9.]*\)$/\1/p')
if [ "$ENTRIES" != "$lines" ]; then
    echo "the listing holds $ENTRIES entries, find printed $lines lines: not the same work" >&2
    exit 1
fi
python3 - "$OURS_MS" "$FIND_US" "$lines" <<'PY'
import sys
ours, find_us, lines = float(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
ref = find_us / 1000
print(f"median find {ref:.1f} ms, explorer {ours:.1f} ms for {lines} entries: ratio {ours / ref:.2f} (target <= 3)")
PY
echo "load: $(uptime)"
