#!/usr/bin/env bash
# The launched program under Xvfb, looked at with xdotool, xprop and screenshots:
# - the window has the saved position and never less than 900 x 600 (saved 500 x 400 at 120, 80);
# - the launch splash covers it while start-up is held (a fake native core blocks its load until released);
# - every QML module that start-up imports ahead of the pages is there (none is reported missing), and the layer that
#   warms the renderer under the splash loads;
# - after the App's first frame the splash is gone, the title is "Tavelo Transfer" and the window shows the
#   shell in the dark theme: the chrome of the sidebar (from the window's top: no title strip under the frame), the
#   divider and the canvas;
# - a second launch with two paths hands both, in order, to the running instance and ends.
# Screenshots of the splash and of the revealed window are kept in the artifact folder.
#
#   launch_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

for tool in Xvfb xdotool xprop import identify; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

mkdir -p "$work/bin" "$work/lib" "$work/config/tavelo-transfer" "$work/runtime" "$work/files" "$artifacts"
chmod 700 "$work/runtime"
# An installation of our own whose lib folder holds the fake core, found as the bundled core.
cp "$exe" "$work/bin/tavelo-transfer"
cp "$fake_core" "$work/lib/libtavelo_transfer_core.so"
cat >"$work/config/tavelo-transfer/tavelo-transfer.ini" <<'INI'
[General]
window_width=500
window_height=400
window_x=120
window_y=80
themeMode=2
has_completed_onboarding=true
INI
touch "$work/files/one.txt" "$work/files/two words.txt"

start_display
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export TAVELO_FAKE_CORE_GATE="$work/gate"

"$work/bin/tavelo-transfer" >"$work/app.log" 2>&1 &
app_pid=$!

find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
wait_for "the main window" find_window

eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 900 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 900x600"
[ "$X" = 120 ] && [ "$Y" = 80 ] || fail "window is at $X,$Y, expected 120,80"

colours() { import -window "$wid" "$1" 2>/dev/null && identify -format '%k' "$1"; }
splash_drawn() { [ "$(colours "$work/splash.png")" -gt 2 ]; }
wait_for "the splash" splash_drawn
cp "$work/splash.png" "$artifacts/launch-splash.png"
grep -q "native core did not load" "$work/app.log" && fail "start-up went past the held core load"

touch "$work/gate"
titled() { xprop -id "$wid" WM_NAME 2>/dev/null | grep -q '"Tavelo Transfer"'; }
wait_for "the title" titled
pixel() { identify -format "%[hex:p{$2,$3}]" "$1" | cut -c1-6; }
# The splash covers the whole window; once it is gone the shell's own tones show at their places.
revealed() {
    colours "$work/revealed.png" >/dev/null &&
        [ "$(pixel "$work/revealed.png" 20 8)" = 191B1F ] &&
        [ "$(pixel "$work/revealed.png" 236 300)" = 3A3F47 ] &&
        [ "$(pixel "$work/revealed.png" 880 580)" = 1E2126 ]
}
wait_for "the splash to go and the shell to show" revealed
cp "$work/revealed.png" "$artifacts/launch-revealed.png"
grep -qE '\[Router\] location: /$' "$work/app.log" || fail "the router did not start at /"
! grep -F "a QML module did not import" "$work/app.log" || fail "the start-up's module list names a module that is not there"
! grep -F "warm-up layer did not load" "$work/app.log" || fail "the renderer's warm-up layer did not load"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -ge 900 ] && [ "$HEIGHT" -ge 600 ] || fail "window shrank to ${WIDTH}x${HEIGHT}"

(cd "$work/files" && "$work/bin/tavelo-transfer" one.txt "$work/files/two words.txt") >"$work/second.log" 2>&1 ||
    fail "the second launch failed: $(cat "$work/second.log")"
kill -0 "$app_pid" || fail "the running instance ended"
expected="[OpenFiles] received: $work/files/one.txt, $work/files/two words.txt"
delivered() { grep -qF "$expected" "$work/app.log"; }
wait_for "the second launch's files" delivered

echo "1 passed, 0 failed"
