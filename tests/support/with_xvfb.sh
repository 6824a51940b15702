#!/usr/bin/env bash
# Runs a command on a private Xvfb display whose number the server picks (-displayfd), so that runs side by side never
# share one; the display ends with the command, whose exit status is this script's.
#
#   with_xvfb.sh [--screen WxHxD] <command> [arguments...]
set -euo pipefail
xvfb_screen=1920x1080x24
if [ "${1:-}" = --screen ]; then
    xvfb_screen=$2
    shift 2
fi
# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"
command -v Xvfb >/dev/null || fail "missing Xvfb (scripts/install-deps.sh installs it)"
start_display
status=0
"$@" || status=$?
exit "$status"
