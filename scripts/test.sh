#!/usr/bin/env bash
# Installs what is missing, builds once (warnings as errors, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test. Exits non-zero on any failure. Prints the time of each phase at the end.
#
# The build is optimised for debugging (-Og) and carries line tables only (-g1): the sanitizers' reports still name
# file and line, warnings that need data-flow analysis still fire, and compiling costs about a third of -O2 with full
# debug information. It is a unity build (a target's sources compiled eight to a unit, so the templates and inline
# functions that they share are instantiated and instrumented once per unit, not once per file), and the QML is
# compiled by the engine when it loads, not to C++ ahead of time: the tests load every QML file they cover either way.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TAVELO_BUILD_DIR:-build/ci}
jobs=$(nproc)

phases=()
phase_start=$SECONDS
phase_done() {
    phases+=("$(printf '%-10s %4d s' "$1" $((SECONDS - phase_start)))")
    phase_start=$SECONDS
}
print_phases() {
    local rc=$? p
    echo "---- time per phase (${jobs} cores)"
    for p in "${phases[@]}"; do
        echo "$p"
    done
    [ "$rc" -eq 0 ] || echo "(stopped with exit code $rc in the phase after the last one listed)"
}
trap print_phases EXIT

scripts/install-deps.sh
phase_done install

# Cheap checks of the tree before the build: the repository's format, and no include running up the layers.
scripts/check_format.sh
python3 scripts/include_graph.py
phase_done checks

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG" \
    -DTAVELO_WERROR=ON \
    -DTAVELO_SANITIZE=ON \
    -DTAVELO_BUILD_TESTS=ON \
    -DTAVELO_BUILD_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON \
    -DTAVELO_QML_CACHEGEN=OFF
phase_done configure

cmake --build "$build" -j "$jobs"
phase_done build

# Every QML module through qmllint against the built modules' type descriptions; the categories that fail the run
# are set in .qmllint.ini at the repository's root. A finding fails the run after the tests have run.
status=0
cmake --build "$build" --target all_qmllint || status=1
phase_done qmllint

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# ctest's output is kept: a skipped test that tests/skip_allowlist.txt does not name fails the run as well.
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$build/ctest-output.txt" || status=$?
scripts/check_skips.sh "$build/ctest-output.txt" || status=1
phase_done test
exit "$status"
