#!/usr/bin/env bash
# Fails when ctest's output names a test that did not run (skipped or disabled) that tests/skip_allowlist.txt does not
# allow (or an allowlist line without its reason): a skip in CI is a test that could not run its real tools, which
# the run must not hide.
#
#   check_skips.sh <ctest output> [allowlist]
set -euo pipefail
log=$1
allowlist=${2:-"$(dirname "$0")/../tests/skip_allowlist.txt"}

# The allowed names; a line needs a name and a reason.
allowed=$(awk '/^[[:space:]]*#/ { next } NF == 1 { print "no reason: " $1 > "/dev/stderr"; bad = 1 }
    NF > 1 { print $1 } END { exit bad }' "$allowlist") || { echo "FAIL: $allowlist: every allowed skip names its reason"; exit 1; }

# "The following tests did not run:" then one line "\t<number> - <name> (<why>)" for each test, "(Skipped)" or
# "(Disabled)": every one of them counts, whatever comes before or after it in the list.
skipped=$(awk '/^The following tests did not run:/ { on = 1; next }
    on && /^[[:space:]]+[0-9]+ - .* \([^()]*\)$/ { sub(/^[[:space:]]+[0-9]+ - /, ""); sub(/ \([^()]*\)$/, ""); print; next }
    on { on = 0 }' "$log")
unlisted=$(comm -23 <(sort -u <<<"$skipped" | sed '/^$/d') <(sort -u <<<"$allowed" | sed '/^$/d'))
if [ -n "$unlisted" ]; then
    echo "FAIL: tests that did not run (skipped or disabled) and that tests/skip_allowlist.txt does not allow:"
    sed 's/^/    /' <<<"$unlisted"
    exit 1
fi
echo "skips: $(sed '/^$/d' <<<"$skipped" | wc -l) (all allowed)"
