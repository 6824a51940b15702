#!/usr/bin/env bash
# scripts/check_skips.sh over replayed ctest lists: a test that did not run fails the run unless the allowlist names
# it, wherever it stands in the list and whether ctest calls it skipped or disabled.
set -euo pipefail
script="$(dirname "$0")/../../scripts/check_skips.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat >"$work/allow-none.txt" <<'LIST'
# nothing allowed
LIST
cat >"$work/allow-two.txt" <<'LIST'
usb.gio_mount no FUSE device on this machine
e2e.lan_pair needs root
LIST
cat >"$work/allow-no-reason.txt" <<'LIST'
usb.gio_mount
LIST

# <case> <expected status> <allowlist> <words the output must hold> then the ctest list on stdin.
check() {
    local name=$1 want=$2 allow=$3 words=$4 rc=0
    cat >"$work/log.txt"
    "$script" "$work/log.txt" "$work/$allow" >"$work/out.txt" 2>&1 || rc=$?
    if [ "$rc" -ne "$want" ]; then
        echo "FAIL: $name: status $rc, expected $want"; sed 's/^/    /' "$work/out.txt"; failures=$((failures + 1))
        return
    fi
    for w in $words; do
        grep -qF -- "$w" "$work/out.txt" || {
            echo "FAIL: $name: output lacks '$w'"; sed 's/^/    /' "$work/out.txt"; failures=$((failures + 1))
        }
    done
}

check "a disabled test then two skips, none allowed" 1 allow-none.txt "ui.old_dialog usb.gio_mount e2e.lan_pair" \
    < <(printf '100%% tests passed, 0 tests failed out of 3\n\nThe following tests did not run:\n\t  7 - ui.old_dialog (Disabled)\n\t 12 - usb.gio_mount (Skipped)\n\t 40 - e2e.lan_pair (Skipped)\n\nTotal Test time (real) =   9.10 sec\n')
check "the two skips allowed, the disabled test not" 1 allow-two.txt "ui.old_dialog" \
    < <(printf 'The following tests did not run:\n\t  7 - ui.old_dialog (Disabled)\n\t 12 - usb.gio_mount (Skipped)\n\t 40 - e2e.lan_pair (Skipped)\n')
check "every skip allowed" 0 allow-two.txt "skips: 2" \
    < <(printf 'The following tests did not run:\n\t 12 - usb.gio_mount (Skipped)\n\t 40 - e2e.lan_pair (Skipped)\n\nTotal Test time (real) =   9.10 sec\n')
check "nothing skipped" 0 allow-none.txt "skips: 0" \
    < <(printf '100%% tests passed, 0 tests failed out of 3\n\nTotal Test time (real) =   9.10 sec\n')
check "an allowlist line without its reason" 1 allow-no-reason.txt "names its reason" \
    < <(printf 'The following tests did not run:\n\t 12 - usb.gio_mount (Skipped)\n')

[ "$failures" -eq 0 ] && echo "check_skips.sh: every case as expected"
exit $((failures > 0))
