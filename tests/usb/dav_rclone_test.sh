#!/usr/bin/env bash
# rclone as the drive's client, over the ADB simulator: a tree (nested folders, empty files, blanks, quotes,
# non-ASCII names) goes in and comes back with equal SHA-256 sums; then moveto, deletefile and purge.
#   dav_rclone_test.sh <tavelo-dav-serve>
set -euo pipefail
SERVE=$1
. "$(dirname "$0")/dav_lib.sh"
command -v rclone >/dev/null || { echo "rclone is not installed" >&2; exit 77; }

work=$(mktemp -d)
trap 'dav_stop_all; rm -rf "$work"' EXIT
mkdir -p "$work/sdcard"
dav_start "$SERVE" --sim "$work/sdcard"

export RCLONE_CONFIG=/dev/null RCLONE_WEBDAV_URL=$DAV_URL RCLONE_WEBDAV_USER=$DAV_USER
RCLONE_WEBDAV_PASS=$(rclone obscure "$DAV_PASSWORD")
export RCLONE_WEBDAV_PASS
rc() { timeout 120 rclone --low-level-retries 1 --retries 1 "$@"; }

tree=$work/tree
mkdir -p "$tree/a/b/c" "$tree/with space" "$tree/Ünïcödé ✓" "$tree/empty-folder-holder"
head -c 3000000 /dev/urandom >"$tree/a/b/c/big.bin"
: >"$tree/empty.txt"
: >"$tree/a/b/empty too"
printf 'quote' >"$tree/with space/it's \"quoted\".txt"
printf 'accent' >"$tree/Ünïcödé ✓/été 日本.txt"
printf 'marks' >"$tree/a/(paren) [br] {cb} 100%% #1 &amp;.txt"
printf 'x' >"$tree/empty-folder-holder/x"

sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

rc copy "$tree" :webdav:in
rc copy :webdav:in "$work/back"
[ "$(sums "$tree")" = "$(sums "$work/back")" ] || { diff <(sums "$tree") <(sums "$work/back") >&2; dav_fail "round trip differs"; }
[ "$(sums "$tree")" = "$(sums "$work/sdcard/in")" ] || dav_fail "the phone's copy differs"
rc check "$tree" :webdav:in

rc moveto ":webdav:in/with space/it's \"quoted\".txt" ":webdav:in/Ünïcödé ✓/moved.txt"
[ "$(cat "$work/sdcard/in/Ünïcödé ✓/moved.txt")" = quote ] || dav_fail "moveto"
[ ! -e "$work/sdcard/in/with space/it's \"quoted\".txt" ] || dav_fail "moveto kept the source"
rc deletefile ":webdav:in/a/b/c/big.bin"
[ ! -e "$work/sdcard/in/a/b/c/big.bin" ] || dav_fail "deletefile"
rc purge :webdav:in
[ ! -e "$work/sdcard/in" ] || dav_fail "purge"
echo "PASS rclone"
