#!/usr/bin/env bash
# Installs what is missing, builds once (warnings as errors, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${TAVELO_BUILD_DIR:-build/ci}
jobs=$(nproc)

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVELO_WERROR=ON \
    -DTAVELO_SANITIZE=ON \
    -DTAVELO_BUILD_TESTS=ON \
    -DTAVELO_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
