#!/usr/bin/env bash
# Builds the libFuzzer programs (the `fuzz` preset: clang 16, which `scripts/install-deps.sh fuzz` installs, with
# ASan + UBSan) and runs one target, or every target, for the given minutes each.
# Usage: scripts/fuzz.sh <target|all> <minutes> [jobs]
#   targets: the *_fuzz.cpp names in tests/fuzz/ (line_reader, offer, discovery, http_request, method_codec,
#   native_wire, android_stat, dav_request, dav_xml, adb_keys, adb_packets, adb_sync, adb_shell)
#   jobs: how many targets run at the same time with `all` (default 3)
# New inputs that add coverage go to build/fuzz/corpus/<target>/ (the seeds in tests/fuzz/corpus/ stay as they are);
# a crash is written to build/fuzz/crashes/<target>/ and ends that target's run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 2 ]]; then
    echo "usage: $0 <target|all> <minutes> [jobs]" >&2
    exit 2
fi
what=$1
minutes=$2
jobs=${3:-3}
build=build/fuzz

all_targets=()
for f in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$f" _fuzz.cpp)
    all_targets+=("$name")
done
if [[ $what == all ]]; then
    targets=("${all_targets[@]}")
else
    if [[ ! -f tests/fuzz/${what}_fuzz.cpp ]]; then
        echo "unknown target: $what (one of: ${all_targets[*]})" >&2
        exit 2
    fi
    targets=("$what")
fi

scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build "$build" -j "${TAVELO_FUZZ_BUILD_JOBS:-6}" --target "${targets[@]/#/tavelo-fuzz-}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

run_one() {
    local t=$1
    mkdir -p "$build/corpus/$t" "$build/crashes/$t" "$build/logs"
    local started=$SECONDS status=0
    "$build/tests/fuzz/tavelo-fuzz-$t" -max_total_time=$((minutes * 60)) -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$t/" "$build/corpus/$t" "tests/fuzz/corpus/$t" \
        >"$build/logs/$t.log" 2>&1 || status=$?
    echo "$t: ran $((SECONDS - started)) s, exit $status, $(grep -c '' <(ls "$build/crashes/$t")) crash file(s)," \
         "$(tail -n 5 "$build/logs/$t.log" | grep -o 'stat::number_of_executed_units: [0-9]*' || true)"
    return "$status"
}

failed=0
running=0
for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if [[ $running -ge $jobs ]]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [[ $running -gt 0 ]]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
