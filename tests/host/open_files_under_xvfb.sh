#!/usr/bin/env bash
# Files opened with the real program under Xvfb with openbox:
# - started with a file: the send dialog "Send 1 item to…" over the shell, with the hint that no paired device is on
#   the network (screenshot);
# - its Cancel, clicked with xdotool: the dialog closes and nothing is sent or announced;
# - a second launch with two files while it runs, minimised: the running window comes back from minimised (WM_STATE
#   Normal, the active window, on top) and offers them in "Send 2 items to…" (screenshot).
#
#   open_files_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

stage_program "$exe" "$fake_core" "$artifacts"
echo "has_completed_onboarding=true" >>"$ini"
mkdir -p "$work/files/album"
touch "$work/files/report.pdf" "$work/files/notes.txt"

start_display_with_openbox
export LC_ALL=C.UTF-8 LANG=C.UTF-8

logged() { grep -qF -- "$1" "$work/app.log"; }
canvas=F7F8FA
# The dialog's modal dim darkens the canvas at the window's bottom right corner.
dimmed() { shot "$work/now.png" && [ "$(pixel "$work/now.png" $((WIDTH - 20)) $((HEIGHT - 20)))" != "$canvas" ]; }
undimmed() { shot "$work/now.png" && [ "$(pixel "$work/now.png" $((WIDTH - 20)) $((HEIGHT - 20)))" = "$canvas" ]; }

# --- started with a file.
: >"$work/app.log"
"$work/bin/tavelo-transfer" "$work/files/report.pdf" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() { wid=$(xdotool search --classname tavelo-transfer 2>/dev/null | head -n1) && [ -n "$wid" ]; }
wait_for "the main window" find_window
wait_for "the offer of one item" logged "[OpenFiles] offering 1 item(s)"
geometry
wait_for "the send dialog" dimmed
sleep 0.5
shot "$work/one.png"
cp "$work/one.png" "$artifacts/open-files-one-light.png"

# --- Cancel: the lowest white row in the middle column is the dialog's bottom edge; the button sits at the right of
# its footer (56 px high, 20 px from the dialog's right edge; the dialog is 420 px wide and centred).
bottom=$(convert "$work/one.png" -crop "1x${HEIGHT}+$((WIDTH / 2))+0" txt:- |
    awk -F'[,:]' '/#FFFFFF/ {y = $2} END {print y}')
[ -n "$bottom" ] || fail "no dialog found in the screenshot"
click_at $((WIDTH / 2 + 210 - 20 - 30)) $((bottom - 28))
wait_for "the dialog to close" undimmed
wait_for "the cancelled offer" logged "[OpenFiles] no device chosen"
logged "[OpenFiles] sending" && fail "Cancel sent the files"

# --- a second launch with two files (one a folder) while the first runs, minimised.
wm_state() { xprop -id "$wid" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
xdotool windowminimize --sync "$wid"
iconic() { [ "$(wm_state)" = Iconic ]; }
wait_for "the minimised window" iconic
"$work/bin/tavelo-transfer" "$work/files/notes.txt" "$work/files/album" >"$work/second.log" 2>&1 ||
    fail "the second launch failed: $(cat "$work/second.log")"
kill -0 "$app_pid" || fail "the running instance ended"
wait_for "the offer of two items" logged "[OpenFiles] offering 2 item(s)"
# Restored, in front (nothing above it in the stacking order) and active.
on_top() {
    [ "$(wm_state)" = Normal ] &&
        [ "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')" = "$(printf '0x%x' "$wid")" ] &&
        [ "$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')" = "$(printf '0x%x' "$wid")" ]
}
wait_for "the window restored and in front" on_top
logged "[Window] brought forward: restored from minimised" || fail "the log does not say the window was restored"
wait_for "the second send dialog" dimmed
sleep 0.5
shot "$work/two.png"
cp "$work/two.png" "$artifacts/open-files-two-light.png"

xdotool windowactivate --sync "$wid" key Escape
wait_for "the second dialog to close" undimmed
xdotool windowactivate --sync "$wid" key alt+F4
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end" ended
wait "$app_pid" || fail "the program exited with status $?"
app_pid=
logged "[OpenFiles] sending" && fail "files were sent without a device"
echo "1 passed, 0 failed"
