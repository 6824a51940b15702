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
# The daemon takes its bus name after it answers, and makes its login collection after that: wait for both (up to
# 20 s), or a first write races it. The name is asked for without activation: a call to the unowned name would
# start a second daemon, one with no password, whose login collection never comes.
owned() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
login_ready() {
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets/collection/login \
        --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked >/dev/null 2>&1
}
for _ in $(seq 200); do
    owned && login_ready && break
    sleep 0.1
done
login_ready || { echo "gnome-keyring's login collection did not appear" >&2; exit 1; }
status=0
"$@" || status=$?
exit "$status"
