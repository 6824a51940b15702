#!/usr/bin/env bash
# gio (gvfs) mounts the drive as the file manager would, under a private session bus with a fresh runtime folder:
# the credentials go on stdin, then list, cat, copy in and unmount; once with a plain volume name and once as
# "Anna's Pixel (work)", whose marks gvfs sends escaped.
#   dav_gio_test.sh <tavelo-dav-serve>
#   dav_gio_test.sh --session <url> <user> <password> <folder>   (internal: the steps inside the session)
set -euo pipefail

if [ "${1:-}" = --session ]; then
    dav="dav${2#http}"
    user=$3 password=$4 folder=$5
    fail() { echo "FAIL: $*" >&2; exit 1; }
    printf '%s\n%s\n' "$user" "$password" | timeout 40 gio mount "$dav" </dev/stdin || fail "gio mount"
    timeout 20 gio list "$dav/" | grep -qx "DCIM" || fail "gio list"
    timeout 20 gio list "$dav/DCIM/" | grep -qx "it's (1).txt" || fail "gio list DCIM"
    [ "$(timeout 20 gio cat "$dav/DCIM/it's (1).txt")" = "hello phone" ] || fail "gio cat"
    printf 'from the computer' >"$folder/../upload.txt"
    timeout 30 gio copy "$folder/../upload.txt" "$dav/DCIM/upload (2).txt" || fail "gio copy"
    [ "$(cat "$folder/DCIM/upload (2).txt")" = "from the computer" ] || fail "copied file differs"
    timeout 20 gio mount -u "$dav" || fail "gio mount -u"
    ! timeout 10 gio list "$dav/" >/dev/null 2>&1 || fail "still mounted"
    exit 0
fi

SERVE=$1
. "$(dirname "$0")/dav_lib.sh"
command -v gio >/dev/null && command -v dbus-run-session >/dev/null || { echo "gio is not installed" >&2; exit 77; }
[ -e /usr/libexec/gvfsd-dav ] || [ -e /usr/lib/gvfs/gvfsd-dav ] || { echo "the gvfs dav back end is not installed" >&2; exit 77; }

work=$(mktemp -d)
trap 'dav_stop_all; rm -rf "$work"' EXIT
for name in "Pixel 7" "Anna's Pixel (work)"; do
    folder="$work/$name/sdcard"
    mkdir -p "$folder/DCIM"
    printf 'hello phone' >"$folder/DCIM/it's (1).txt"
    dav_start "$SERVE" --sim "$folder" --name "$name"
    runtime=$(mktemp -d "$work/runtime.XXXXXX")
    chmod 0700 "$runtime"
    # The runtime folder is set before the bus starts, so the bus, gvfsd and gio all use it.
    XDG_RUNTIME_DIR=$runtime timeout 120 dbus-run-session -- "$0" --session "$DAV_URL" "$DAV_USER" "$DAV_PASSWORD" \
        "$folder" 2>"$work/session.log" || { cat "$work/session.log" >&2; dav_fail "gio with \"$name\""; }
    kill "$DAV_PID"
done
echo "PASS gio"
