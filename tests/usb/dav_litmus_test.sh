#!/usr/bin/env bash
# The litmus WebDAV suite against tavelo-dav-serve over the ADB simulator, run whole (every suite to its summary).
# Every failure or skip must be named in litmus_baseline.txt with its reason; a new one, or a baseline entry that
# now passes, fails the test.
#   dav_litmus_test.sh <tavelo-dav-serve>
set -euo pipefail
SERVE=$1
here=$(dirname "$0")
. "$here/dav_lib.sh"
command -v litmus >/dev/null || { echo "litmus is not installed" >&2; exit 77; }

work=$(mktemp -d)
trap 'dav_stop_all; rm -rf "$work"' EXIT
mkdir -p "$work/sdcard"
dav_start "$SERVE" --sim "$work/sdcard"

# Keeps going after failures (in the work folder, where it writes its debug.log and child.log); then one line per
# test: "<suite>:<number>.<name> <pass|FAIL|SKIPPED>".
status=0
(cd "$work" && timeout 300 litmus -k "$DAV_URL/" "$DAV_USER" "$DAV_PASSWORD" >"$work/litmus.log" 2>&1) || status=$?
# litmus ends with 1 when a test failed (the baseline's do); anything else is a run that did not end as it should.
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    cat "$work/litmus.log" >&2
    dav_fail "litmus ended with status $status (124: out of time)"
fi
tr '\r' '\n' <"$work/litmus.log" | awk '
    /^-> running `/ { suite = $3; gsub(/[`'"'"':]/, "", suite) }
    match($0, /^ *[0-9]+\. [A-Za-z0-9_]+/) {
        split(substr($0, RSTART, RLENGTH), p, /\. /); gsub(/ /, "", p[1])
        id = suite ":" p[1] "." p[2]
        if ($0 ~ /\.\.\. *FAIL/ || $0 ~ / FAIL \(/) print id, "FAIL"
        else if ($0 ~ /SKIPPED/) print id, "SKIPPED"
        else if ($0 ~ / pass/) print id, "pass"
    }
    /^ *\.\.\.* *pass \(with/ { print id, "pass" }
' | sort -u -k1,1 >"$work/results"

grep -q . "$work/results" || { cat "$work/litmus.log" >&2; dav_fail "litmus gave no results"; }
# A whole run: every suite ran to its summary, whose count of tests run and skipped is the count of results read.
tr '\r' '\n' <"$work/litmus.log" | awk '
    /^-> running `/ { suite = $3; gsub(/[`'"'"':]/, "", suite); skipped[suite] = 0 }
    /^-> [0-9]+ tests? (was|were) skipped/ { skipped[suite] = $2 }
    /^<- summary for `/ { s = $4; gsub(/[`'"'"':]/, "", s); print s, $6 + skipped[s] }
' >"$work/summaries"
for suite in basic copymove props locks http; do
    counted=$(awk -v s="$suite" '$1 == s { print $2 }' "$work/summaries")
    read_here=$(grep -c "^$suite:" "$work/results" || true)
    if [ -z "$counted" ] || [ "$counted" -ne "$read_here" ]; then
        cat "$work/litmus.log" >&2
        dav_fail "the litmus run of $suite is not whole: ${counted:-no summary}, $read_here results read"
    fi
done
# A test that did not pass (failed, or skipped because one before it failed) must be in the baseline.
failed=$(awk '$2 != "pass" { print $1 }' "$work/results" | sort)
expected=$(grep -v '^#' "$here/litmus_baseline.txt" | awk 'NF { print $1 }' | sort)
new=$(comm -23 <(echo "$failed") <(echo "$expected") | sed '/^$/d')
passing=$(comm -13 <(echo "$failed") <(echo "$expected") | sed '/^$/d' |
    while read -r id; do grep -q "^$id pass$" "$work/results" && echo "$id"; done || true)
if [ -n "$new" ] || [ -n "$passing" ]; then
    cat "$work/litmus.log" >&2
    [ -z "$new" ] || echo "FAIL new litmus failures: $new" >&2
    [ -z "$passing" ] || echo "FAIL baseline entries that now pass (remove them): $passing" >&2
    exit 1
fi
echo "PASS litmus: $(grep -c ' pass$' "$work/results") passed, $(echo "$failed" | grep -c . || true) expected failures or skips"
