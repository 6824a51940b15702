#!/usr/bin/env bash
# The shell of the real program under Xvfb with a window manager (openbox), driven with xdotool:
# - a first start shows the onboarding; its "Skip" (top right) opens the shell at "/";
# - light theme: one title only (the window manager's frame; no strip of ours under it, the sidebar starts at the
#   top), the chrome, canvas and divider pixels; a screenshot;
# - a click on every sidebar item, then Tab and Enter, each route seen in the program's debug log;
# - collapsing the sidebar moves the divider to 62 px;
# - a double click on the frame's title bar maximises the window and another restores it (the program follows);
# - dragging the frame's title bar moves the window;
# - closing quits within the USB release's limit and saves the client frame; a relaunch (dark theme, German)
#   opens at the same place and size; a screenshot of it.
# - neither run prints a QML binding-loop warning; a picture of every page in light, and in dark German;
# Screenshots are kept in the artifact folder.
#
#   shell_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

stage_program "$exe" "$fake_core" "$artifacts"

start_display_with_openbox

no_binding_loop() {
    if grep -q 'Binding loop detected' "$work/app.log"; then
        grep 'Binding loop detected' "$work/app.log" >&2
        fail "a QML binding loop was printed"
    fi
}
route_count() { grep -cE "\[Router\] location: $1\$" "$work/app.log" || true; }
# Runs a command (a click or keys) and waits for one more log line of the route.
expect_route() {
    local route=$1 before
    shift
    before=$(route_count "$route")
    "$@"
    more() { [ "$(route_count "$route")" -gt "$before" ]; }
    wait_for "route $route after: $*" more
}
expect_pixels() {  # <png> <chrome> <divider> <canvas> <divider x>
    local p
    # No title strip under the frame: the top row is the sidebar's chrome left of the divider, the page's right of it.
    p=$(pixel "$1" 20 4) && [ "$p" = "$2" ] || fail "the sidebar's top is #$p in $1, expected #$2"
    p=$(pixel "$1" $((WIDTH - 20)) 4) && [ "$p" = "$4" ] || fail "the page's top is #$p in $1, expected #$4 (a strip?)"
    p=$(pixel "$1" 20 300) && [ "$p" = "$2" ] || fail "sidebar is #$p in $1, expected #$2"
    p=$(pixel "$1" "$5" 300) && [ "$p" = "$3" ] || fail "divider is #$p in $1, expected #$3"
    p=$(pixel "$1" $((WIDTH - 20)) $((HEIGHT - 20))) && [ "$p" = "$4" ] || fail "canvas is #$p in $1, expected #$4"
}

# --- first start: the onboarding's Skip at the top right, then the shell at "/".
launch
wait_for "the onboarding route" routed /onboarding
geometry
skip_and_check() { click_at $((WIDTH - 46)) 24; sleep 0.3; routed "/"; }
wait_for "Skip to open the shell" skip_and_check
grep -q '^has_completed_onboarding=true' "$ini" || fail "Skip did not complete the onboarding"

# --- light theme pixels and screenshot.
geometry
shell_drawn() { shot "$work/light.png" && [ "$(pixel "$work/light.png" 236 300)" = D8DAE0 ]; }
wait_for "the light shell" shell_drawn
sleep 0.5
shot "$work/light.png"
cp "$work/light.png" "$artifacts/shell-light.png"
expect_pixels "$work/light.png" F0F1F3 D8DAE0 F7F8FA 236
# The window as the desktop shows it, with the window manager's frame: one title bar.
import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 60))+$((X - 20))+$((Y - 40))" "$artifacts/shell-light-framed.png"

# --- a click on every sidebar item (item_y: the five in the list, settings pinned at the bottom).
pages=(ring explorer transfers sharing clipboard settings)
# A picture of the page just opened, once it has had time to draw: page_shot <page index> <tag>.
page_shot() {
    sleep 0.5
    shot "$work/page.png"
    cp "$work/page.png" "$artifacts/page-${pages[$1]}-$2.png"
}
for i in 1 2 3 4 5 0; do
    expect_route "${routes[$i]}" click_at 100 "$(item_y $i)"
    page_shot "$i" light
done

# --- keys: Tab to the explorer item (collapse button, devices, explorer), Enter; then Tab, Space.
expect_route /explorer xdotool key --window "$wid" Tab Tab Tab Return
expect_route /transfers xdotool key --window "$wid" Tab space
shot "$work/keys.png"
cp "$work/keys.png" "$artifacts/shell-light-focus.png"

# --- collapse: the divider moves to x = 62.
click_at $((236 - 12 - 14)) 26
collapsed() { shot "$work/collapsed.png" && [ "$(pixel "$work/collapsed.png" 62 300)" = D8DAE0 ]; }
wait_for "the collapsed sidebar" collapsed
cp "$work/collapsed.png" "$artifacts/shell-light-collapsed.png"
click_at 31 26
expanded() { shot "$work/expanded.png" && [ "$(pixel "$work/expanded.png" 236 300)" = D8DAE0 ]; }
wait_for "the expanded sidebar" expanded

# --- the frame's title bar (openbox draws it just above the client area): double click maximises, again restores.
maximised() { xprop -id "$wid" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_VERT; }
# A double click in the middle of the frame's title bar, then up to 2 s for the state to come.
double_click_title() {
    geometry
    xdotool mousemove $((X + WIDTH / 2 + 60)) $((Y - 8)) sleep 0.3 click --repeat 2 --delay 80 1
    for _ in $(seq 20); do
        if [ "$1" = on ] && maximised; then return 0; fi
        if [ "$1" = off ] && ! maximised; then return 0; fi
        sleep 0.1
    done
    return 1
}
wait_for "the maximised window" double_click_title on
# The program follows: its page fills the maximised window.
filled() { geometry && [ "$WIDTH" -gt 1500 ] && shot "$work/maximised.png" &&
    [ "$(pixel "$work/maximised.png" $((WIDTH - 20)) $((HEIGHT - 20)))" = F7F8FA ]; }
wait_for "the maximised page" filled
cp "$work/maximised.png" "$artifacts/shell-light-maximised.png"
sleep 0.5
wait_for "the restored window" double_click_title off

# --- drag the frame's title bar by (+120, +60): the window manager moves the window.
# Each attempt passes the window manager's drag threshold, then moves on in steps; an attempt that moved too little
# (a move that reached the display before the window manager began its drag) is followed by another.
drag_title() {
    local x0 y0 step dir=1
    sleep 0.5
    geometry
    x0=$X
    y0=$Y
    # A partly moved window from an earlier attempt goes back the other way, so it stays on the screen.
    if [ "$x0" -gt 400 ]; then dir=-1; fi
    xdotool mousemove $((x0 + 600)) $((y0 - 8)) sleep 0.2 mousedown 1 sleep 0.2
    xdotool mousemove $((x0 + 600 + dir * 20)) $((y0 - 8 + dir * 10)) sleep 0.5
    for step in 2 3 4 5 6; do
        xdotool mousemove $((x0 + 600 + dir * step * 20)) $((y0 - 8 + dir * step * 10)) sleep 0.1
    done
    xdotool sleep 0.3 mouseup 1
    for _ in $(seq 20); do
        geometry
        if [ $(((X - x0) * dir)) -ge 100 ] && [ $(((Y - y0) * dir)) -ge 40 ]; then return 0; fi
        sleep 0.1
    done
    return 1
}
wait_for "the window to follow the drag" drag_title
sleep 0.5
geometry
saved_x=$X
saved_y=$Y
saved_w=$WIDTH
saved_h=$HEIGHT

no_binding_loop

# --- quit: close the window, the program ends and the frame is saved.
# The window manager's close (Alt+F4 in openbox): a WM_DELETE_WINDOW message to the program.
xdotool windowactivate --sync "$wid" key alt+F4
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end" ended
wait "$app_pid" || fail "the program exited with status $?"
app_pid=
grep -q '\[Quit\] exiting' "$work/app.log" || fail "no orderly quit"
grep -q '^window_maximized=false' "$ini" || fail "window_maximized not saved"

# --- relaunch in place, dark and German.
sed -i -e 's/^themeMode=.*/themeMode=2/' -e 's/^language=.*/language="\\"de\\""/' "$ini"
launch
wait_for "the shell route" routed "/"
geometry
[ "$X,$Y,$WIDTH,$HEIGHT" = "$saved_x,$saved_y,$saved_w,$saved_h" ] ||
    fail "relaunched at $X,$Y ${WIDTH}x$HEIGHT, expected $saved_x,$saved_y ${saved_w}x$saved_h"
dark_drawn() { shot "$work/dark.png" && [ "$(pixel "$work/dark.png" 236 300)" = 3A3F47 ]; }
wait_for "the dark shell" dark_drawn
sleep 0.5
click_at 100 "$(item_y 1)"
wait_for "the explorer" routed /explorer
sleep 0.5
shot "$work/dark.png"
cp "$work/dark.png" "$artifacts/shell-dark-de.png"
expect_pixels "$work/dark.png" 191B1F 3A3F47 1E2126 236
# Every page once more, in dark and German.
for i in 2 3 4 5 0; do
    expect_route "${routes[$i]}" click_at 100 "$(item_y $i)"
    page_shot "$i" dark-de
done
no_binding_loop

echo "1 passed, 0 failed"
