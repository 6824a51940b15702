#!/usr/bin/env bash
# Runs a command on a private session bus with gnome-keyring's Secret Service unlocked in throw-away data and runtime
# folders; the bus and the keyring end with the command, whose exit status is this script's.
#
#   with_keyring.sh <command> [arguments...]
set -euo pipefail
if [ -z "${TAVELO_KEYRING_BUS:-}" ]; then
    export TAVELO_KEYRING_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi
data=$(mktemp -d)
runtime=$(mktemp -d)
trap 'rm -rf "$data" "$runtime"' EXIT
export XDG_DATA_HOME=$data XDG_RUNTIME_DIR=$runtime
printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
status=0
"$@" || status=$?
exit "$status"
