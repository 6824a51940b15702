#!/usr/bin/env bash
# Builds the libFuzzer programs (the `fuzz` preset: clang 16 and its symbolizer, which `scripts/install-deps.sh fuzz`
# installs, with ASan + UBSan), fuzzes each chosen target for the given time, then replays the target's whole corpus
# once more with leak detection on.
# Usage: scripts/fuzz.sh <targets> <time per target> [jobs]
#   targets: all, or one or more names separated by commas: the *_fuzz.cpp names in tests/fuzz/ (line_reader,
#   offer, discovery, http_request, method_codec, native_wire, android_stat, exif_thumbnail, dav_request, dav_xml,
#   adb_keys, adb_packets, adb_sync, adb_shell)
#   time per target: minutes, or a number with s or m (90s, 10m)
#   jobs: how many targets run at the same time (default 3); to keep them to some cores, run the script under
#   taskset (taskset -c 6,7 scripts/fuzz.sh all 10m 2)
# New inputs that add coverage go to build/fuzz/corpus/<target>/ (the seeds in tests/fuzz/corpus/ stay as they are);
# a crash or leak is written to build/fuzz/crashes/<target>/ and makes the script end with a non-zero status. Each
# target's log is build/fuzz/logs/<target>.log (fuzzing) and <target>.leaks.log (the replay); the summary line gives
# its runs a second and the edges it covered.
#
# Leak detection is off while fuzzing: the crypto library keeps allocations of its own across calls, and every run
# whose allocations do not balance is run again for a leak check, which slowed adb_keys twenty-fold. The replay of
# every input kept, with it on, finds what the fuzzing would have.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=()
for f in tests/fuzz/*_fuzz.cpp; do
    all_targets+=("$(basename "$f" _fuzz.cpp)")
done

if [[ $# -lt 2 ]]; then
    echo "usage: $0 <all|target[,target...]> <time per target: minutes, 90s, 10m> [jobs]" >&2
    echo "targets: ${all_targets[*]}" >&2
    exit 2
fi
what=$1
jobs=${3:-3}
build=build/fuzz

if [[ $2 =~ ^([0-9]+)([sm]?)$ && $((10#${BASH_REMATCH[1]})) -gt 0 ]]; then
    seconds=$((10#${BASH_REMATCH[1]}))
    [[ ${BASH_REMATCH[2]} == s ]] || seconds=$((seconds * 60))
else
    echo "not a time: $2 (minutes, or a number with s or m)" >&2
    exit 2
fi

if [[ $what == all ]]; then
    targets=("${all_targets[@]}")
else
    IFS=, read -r -a targets <<<"$what"
    for t in "${targets[@]}"; do
        if [[ ! -f tests/fuzz/${t}_fuzz.cpp ]]; then
            echo "unknown target: $t (one of: ${all_targets[*]})" >&2
            exit 2
        fi
    done
fi

scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build "$build" -j "${TAVELO_FUZZ_BUILD_JOBS:-6}" --target "${targets[@]/#/tavelo-fuzz-}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

run_one() {
    local t=$1
    local program="$build/tests/fuzz/tavelo-fuzz-$t" corpus="$build/corpus/$t" crashes="$build/crashes/$t"
    mkdir -p "$corpus" "$crashes" "$build/logs"
    local started=$SECONDS status=0 replay=0
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$t" \
        >"$build/logs/$t.log" 2>&1 || status=$?
    local fuzzed=$((SECONDS - started))
    # Every input kept, and the seeds, run once with leak detection on.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$program" -runs=0 -detect_leaks=1 -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$t" >"$build/logs/$t.leaks.log" 2>&1 || replay=$?
    local done_line
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$build/logs/$t.log" | tail -n 1 || true)
    echo "$t: fuzzed $fuzzed s, exit $status, leak replay exit $replay, $(find "$crashes" -type f | wc -l) file(s) in" \
         "$crashes; $(grep -o 'exec/s: [0-9]*' <<<"$done_line" || echo 'exec/s: ?') runs a second," \
         "$(grep -o 'cov: [0-9]*' <<<"$done_line" || echo 'cov: ?') edges," \
         "$(grep -o 'corp: [0-9]*' <<<"$done_line" || echo 'corp: ?') inputs"
    [[ $status -eq 0 && $replay -eq 0 ]]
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
