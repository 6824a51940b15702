#!/usr/bin/env bash
# Runs a test program over a planted binding loop and passes only when the program fails for that loop: a non-zero
# status, the loop's warning in its output, and no test that failed on its own (the planted test passes otherwise).
#   expect_binding_loop_failure.sh quick|gtest <program> [arguments...]
set -uo pipefail
kind=$1
shift
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
fail() {
    echo "FAIL: $*"
    exit 1
}
[ "$rc" -ne 0 ] || fail "the program exited 0 after a binding loop inside a test function"
grep -q 'Binding loop detected' <<<"$out" || fail "no binding loop was printed (the plant did not take)"
case $kind in
quick)
    grep -qE '^Totals: [1-9][0-9]* passed, 0 failed' <<<"$out" || fail "the planted test did not pass on its own"
    grep -q 'FAIL: 1 QML binding loop warning(s) printed above' <<<"$out" || fail "the guard did not name the loop"
    ;;
gtest)
    grep -q '^\[  FAILED  \] BindingLoopGuard.PlantedLoopInsideATest' <<<"$out" || fail "the planted test did not fail"
    ;;
*) fail "unknown kind $kind" ;;
esac
echo "the binding loop failed the program (status $rc), as it should"
