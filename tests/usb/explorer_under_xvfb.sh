#!/usr/bin/env bash
# The Android explorer page of tavelo-usb-preview under Xvfb with a window manager (openbox), driven with xdotool,
# over a simulated phone whose storage is a fixture tree in the work folder:
# - the phone has not accepted this computer: the alert "Allow this computer on the phone"; Retry before the
#   simulated user accepts finds it so again; a line on the program's stdin accepts, and Retry lists the root;
# - the list; arrows select and open the details panel; Enter opens folders and Backspace goes up;
# - the grid over DCIM/Camera draws the photos' embedded previews (red), not the full pictures (blue);
# - a right click opens the entry's menu (Delete in red); Escape closes it;
# - F2 renames a photo through the name dialog; Delete asks first and deletes; Enter copies a photo into the App's
#   download folder setting (the same bytes), and a second copy takes a free name.
# The program's "[explorer] ..." lines tell the page's state. Screenshots are kept in the artifact folder.
#
#   explorer_under_xvfb.sh <tavelo-usb-preview> <artifact folder>
set -euo pipefail

preview=$1
artifacts=$2

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"

for tool in Xvfb openbox xdotool xprop xwininfo import identify sha256sum; do
    command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh installs it)"
done
mkdir -p "$work/runtime" "$work/config" "$work/home" "$work/downloads" "$artifacts"
chmod 700 "$work/runtime"
storage="$work/sdcard"
downloads="$work/downloads"

start_display_with_openbox
export QT_QUICK_BACKEND=software

# The program reads the simulated user's answer from this pipe (held open here, so it never sees its end).
mkfifo "$work/answers"
exec 7<>"$work/answers"
: >"$work/app.log"
"$preview" --explorer --phone SIM1=unauthorized --storage "$storage" --downloads "$downloads" \
    <"$work/answers" >"$work/app.log" 2>&1 &
app_pid=$!
find_window() { wid=$(xdotool search --classname tavelo-usb-preview 2>/dev/null | head -n1) && [ -n "$wid" ]; }
wait_for "the preview's window" find_window
mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
wait_for "the window on screen" mapped

state_count() { grep -cF -- "$1" "$work/app.log" || true; }
state_seen() { grep -qF -- "$1" "$work/app.log"; }
# Runs a command (clicks or keys) and waits for one more state line holding the text.
expect_state() {
    local text=$1 before
    shift
    before=$(state_count "$text")
    "$@"
    more() { [ "$(state_count "$text")" -gt "$before" ]; }
    wait_for "\"$text\" after: $*" more
}
keys() { xdotool key --window "$wid" "$@"; }
# Clicks at a point of the window (client coordinates) with a button (1 left, 3 right), twice with "double".
click() {
    geometry
    xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.05 click ${4:+--repeat 2 --delay 80} "${3:-1}"
}
# Keeps a screenshot once the window has settled (two shots in a row the same: the window draws a little after the
# state changed, and a notice's countdown moves until it goes).
keep() {
    settled() {
        shot "$work/$1.png" && sleep 0.3 && shot "$work/$1.again.png" && cmp -s "$work/$1.png" "$work/$1.again.png"
    }
    wait_for "the window to settle for $1" settled "$1"
    cp "$work/$1.png" "$artifacts/explorer-xvfb-$1.png"
}
expect_pixel() {  # <shot> <x> <y> <test on r g b> <what>
    local hex r g b
    hex=$(pixel "$work/$1.png" "$2" "$3")
    r=$((16#${hex:0:2})) g=$((16#${hex:2:2})) b=$((16#${hex:4:2}))
    eval "$4" || fail "$5: #$hex at $2,$3 of $1.png"
}

# Layout of the 1100 x 700 window: toolbar 52 high, breadcrumb 40, the tree 220 wide and its line, so the body
# starts at x 221, y 92; list rows are 46 high; the details panel takes the right 280; the status bar the last 26.
body_x=221
body_y=92
row_y() { echo $((body_y + 23 + 46 * $1)); }

# --- the phone asks for approval; Retry before the user accepts changes nothing.
wait_for "the approval alert" state_seen 'unavailable="Allow this computer on the phone"'
geometry
keep unauthorized
# Retry: the alert's action, centred in the body below the phone glyph (found once from this screenshot).
retry_x=$(((body_x + WIDTH) / 2 - 174))
retry_y=$((body_y + (HEIGHT - body_y - 26) / 2 + 60))
expect_state 'loading=1' click "$retry_x" "$retry_y"
wait_for "the alert again" state_seen 'loading=0 unavailable="Allow this computer on the phone"'
[ "$(state_count 'unavailable="Allow this computer on the phone"')" -ge 2 ] || fail "Retry did not ask again"

# --- the simulated user accepts; Retry lists the root.
echo accept >&7
wait_for "the acceptance" grep -q 'the phone accepted this computer' "$work/app.log"
expect_state 'path=/ loading=0 unavailable="" entries=7' click "$retry_x" "$retry_y"
keep list
# The toolbar's actions end at the right: refresh, new folder, grid, list, 40 apart; the active view's button is
# drawn in the selection colour (a point of it beside its glyph), the other one not.
grid_x=$((WIDTH - 28 - 40 * 2))
list_x=$((grid_x - 40))
active_view() {  # <shot> <active x> <other x>
    [ "$(pixel "$work/$1.png" "$2" 14)" != "$(pixel "$work/$1.png" "$3" 14)" ] || fail "$1.png: no active view button"
}
active_view list "$list_x" "$grid_x"

# --- arrows and Enter, Backspace.
expect_state 'selected="DCIM" details=1' keys Down
expect_state 'selected="Documents" details=1' keys Down
expect_state 'selected="DCIM" details=1' keys Up
keep details
expect_state 'path=/DCIM/ loading=0' keys Return
expect_state 'path=/ loading=0' keys BackSpace
# At the root Backspace lists nothing: the next key's selection (handled after it) finds the root and no listing.
listings=$(state_count 'loading=1')
keys BackSpace
expect_state 'path=/ loading=0 unavailable="" entries=7 selected="DCIM"' keys Down
[ "$(state_count 'loading=1')" = "$listings" ] || fail "Backspace at the root listed a folder"
expect_state 'path=/DCIM/ loading=0' keys Return
expect_state 'selected="Camera"' keys Down
expect_state 'path=/DCIM/Camera/ loading=0 unavailable="" entries=6' keys Return

# --- the grid: the first tile's picture is the embedded preview (red).
click "$grid_x" 26
keep grid
expect_pixel grid $((body_x + 8 + 66)) $((body_y + 8 + 10 + 34)) '[ $r -gt 200 ] && [ $b -lt 80 ]' \
    "the first tile's picture is not the red preview"
active_view grid "$grid_x" "$list_x"

# --- a right click on the second tile opens its menu; Escape closes it.
tile2_x=$((body_x + 8 + 140 + 66))
tile_y=$((body_y + 8 + 44))
expect_state 'selected="IMG_0002.jpg"' click "$tile2_x" "$tile_y" 3
wait_for "the menu open" state_seen '[explorer] menu open'
keep context-menu
expect_state '[explorer] menu closed' keys Escape
keep context-menu-closed
# The menu was drawn: a point of its first row differs from the same point once it closed.
[ "$(pixel "$work/context-menu.png" $((tile2_x + 40)) $((tile_y + 20)))" != \
  "$(pixel "$work/context-menu-closed.png" $((tile2_x + 40)) $((tile_y + 20)))" ] || fail "no menu drawn"

# --- F2 renames the selected photo: the dialog selects the base name, typing replaces it.
click "$tile2_x" "$tile_y"
sleep 0.4
keys F2
keep rename
xdotool type --window "$wid" --delay 40 "renamed"
expect_state 'path=/DCIM/Camera/ loading=0' keys Return
wait_for "the renamed photo" test -f "$storage/DCIM/Camera/renamed.jpg"
[ ! -e "$storage/DCIM/Camera/IMG_0002.jpg" ] || fail "the old name is still there"

# --- Delete asks first: Escape keeps the photo, the dialog's Delete button removes it.
expect_state 'selected="IMG_0001.jpg"' click $((body_x + 8 + 66)) "$tile_y"
keys Delete
keep delete-confirmation
listings=$(state_count 'loading=1')
keys Escape
sleep 0.4 # the dialog closes before the next click
click $((body_x + 8 + 66)) "$tile_y"
sleep 0.4
keys Delete
sleep 0.6
expect_state 'loading=1' keys Tab Tab space
wait_for "the photo deleted" test ! -e "$storage/DCIM/Camera/IMG_0001.jpg"
last_state_is() { [ "$(grep -F '[explorer] path=' "$work/app.log" | tail -n1 | grep -cF -- "$1")" = 1 ]; }
wait_for "the listing after the delete" last_state_is 'path=/DCIM/Camera/ loading=0 unavailable="" entries=5'
# A delete lists the folder again when it ends: one listing since Escape, the one of the dialog's Delete button.
[ "$(state_count 'loading=1')" = $((listings + 1)) ] || fail "Escape deleted a photo as well"
[ "$(find "$storage/DCIM/Camera" -type f | wc -l)" = 5 ] || fail "the folder lost more than the deleted photo"

# --- Enter on a photo copies it into the download folder setting; a second copy takes a free name.
click "$list_x" 26
sleep 0.5
expect_state 'selected="IMG_0003.jpg"' click $((body_x + 200)) "$(row_y 0)"
keys Return
wait_for "the copy" test -f "$downloads/IMG_0003.jpg"
keys Return
wait_for "the second copy" test -f "$downloads/IMG_0003 (2).jpg"
want=$(sha256sum <"$storage/DCIM/Camera/IMG_0003.jpg")
[ "$(sha256sum <"$downloads/IMG_0003.jpg")" = "$want" ] || fail "the copy differs from the phone's file"
[ "$(sha256sum <"$downloads/IMG_0003 (2).jpg")" = "$want" ] || fail "the second copy differs"
[ -z "$(find "$downloads" -name '*.tavelopart')" ] || fail "a partial file was left"
keep copied

# --- 400 files: the tree opens Many (its row in the tree, 26 high from the top); twenty arrows down select the
# twentieth file and scroll it into view at the bottom of the list.
expect_state 'path=/Many/ loading=0 unavailable="" entries=400' click 73 $((body_y + 13 + 26 * 6))
keys Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
wait_for "the twentieth file selected" state_seen 'path=/Many/ loading=0 unavailable="" entries=400 selected="file_019.txt"'
# Under load the window may pause longer than the settling check looks: poll the row's pixel itself.
in_view() { shot "$work/many.png" && expect_pixel many $((body_x + 300)) $((HEIGHT - 26 - 10)) '[ $b -lt 240 ]' x 2>/dev/null; }
until_in_view() { ( in_view ) >/dev/null; }
wait_for "the selected row in view" until_in_view
keep many

# --- Ctrl+Q releases the phone and ends the program.
keys ctrl+q 2>/dev/null || true  # the window may be gone before the key is released
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end" ended
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
echo "PASS"
