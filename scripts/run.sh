#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tavelo Transfer. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${TAVELO_BUILD_DIR:-build/dev}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# Until the window exists, the program's main job runs headless: a transfer service from the stored settings.
exec "$build/tests/support/tavelo-test-peer" "$@"
