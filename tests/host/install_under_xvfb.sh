#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix lays out the program, its libraries (found
# through $ORIGIN/../lib), its assets, the icon and a desktop entry that desktop-file-validate accepts; the
# installed program, started under Xvfb with a file argument, finds its splash icon and receives the file (offered in
# the send dialog, which Escape closes), and a second launch with another file hands it to the running window.
# Screenshots are kept in the artifact folder.
#
#   install_under_xvfb.sh <build dir> <artifact folder>
set -euo pipefail

build=$1
artifacts=$2

for tool in Xvfb xdotool import identify desktop-file-validate readelf; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

prefix="$work/prefix"
mkdir -p "$work/config/tavelo-transfer" "$work/runtime" "$work/home" "$work/files" "$artifacts"
chmod 700 "$work/runtime"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

for f in bin/tavelo-transfer lib/libtavelo_app.so lib/libtavelo_transfer_core.so \
    share/tavelo-transfer/assets/backgrounds/explorer.svg share/tavelo-transfer/assets/branding/tavelo-transfer.svg \
    share/icons/hicolor/scalable/apps/tavelo-transfer.svg share/applications/tavelo-transfer.desktop; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/tavelo-transfer.desktop" || fail "the desktop entry is not valid"
grep -qx 'Exec=tavelo-transfer %F' "$prefix/share/applications/tavelo-transfer.desktop" || fail "Exec does not take files"
readelf -d "$prefix/bin/tavelo-transfer" | grep -E 'R(UN)?PATH' | grep -qF '[$ORIGIN/../lib]' ||
    fail "the program does not look in \$ORIGIN/../lib: $(readelf -d "$prefix/bin/tavelo-transfer" | grep -E 'R(UN)?PATH')"
if readelf -d "$prefix/bin/tavelo-transfer" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "the installed program still looks in the build folder"
fi

cat >"$work/config/tavelo-transfer/tavelo-transfer.ini" <<'INI'
[General]
window_width=1000
window_height=700
window_x=100
window_y=80
themeMode=2
has_completed_onboarding=true
INI
touch "$work/files/first.txt" "$work/files/second one.txt"

# A display that answers (a server that lost the race for its display number to another test's is started again).
start_display
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home" QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
export TAVELO_REDUCED_MOTION=1

# Started from elsewhere, as a file manager would: by its installed path, with an absolute file argument.
(cd / && exec "$prefix/bin/tavelo-transfer" "$work/files/first.txt") >"$work/app.log" 2>&1 &
app_pid=$!
find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
wait_for "the main window" find_window
colours() { import -window "$wid" "$1" 2>/dev/null && identify -format '%k' "$1"; }
first_file() { grep -qF "[OpenFiles] received: $work/files/first.txt" "$work/app.log"; }
wait_for "the launch's own file" first_file
# The file is offered in the send dialog over the shell; Escape closes it (nothing is sent).
offered() { grep -qF "[OpenFiles] offering 1 item(s)" "$work/app.log"; }
wait_for "the send dialog" offered
closed() { xdotool key Escape && sleep 0.3 && grep -qF "[OpenFiles] no device chosen" "$work/app.log"; }
wait_for "the send dialog to close" closed
pixel() { identify -format "%[hex:p{$2,$3}]" "$1" | cut -c1-6; }
# The splash is gone when the sidebar's divider shows.
shown() { colours "$work/shell.png" >/dev/null && [ "$(pixel "$work/shell.png" 236 300)" = 3A3F47 ]; }
wait_for "the shell" shown
cp "$work/shell.png" "$artifacts/installed-shell.png"
grep -q 'no application icon' "$work/app.log" && fail "the splash did not find the installed icon"

(cd "$work/files" && "$prefix/bin/tavelo-transfer" "second one.txt") >"$work/second.log" 2>&1 ||
    fail "the second launch failed: $(cat "$work/second.log")"
kill -0 "$app_pid" || fail "the running instance ended"
second_file() { grep -qF "[OpenFiles] received: $work/files/second one.txt" "$work/app.log"; }
wait_for "the second launch's file" second_file

echo "1 passed, 0 failed"
