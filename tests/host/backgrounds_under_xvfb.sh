#!/usr/bin/env bash
# The sections' artworks in the real program under Xvfb with a window manager (openbox), driven with xdotool:
# - with TAVELO_REDUCED_MOTION=1 (the first pose), every section in light and in dark: the artwork's thin lines show
#   along the page's lower edge as the canvas tinted towards the section's accent (never beyond the two layers'
#   0.09 and 0.18 over each other); screenshots of all twelve; the about page's hero shows the App's version (never
#   "vunknown");
# - without an artwork the section stays flat and its content is drawn;
# - without the variable the artwork moves (two screenshots differ);
# - minimising stops the drift and restoring resumes it from the same value (the program's debug lines).
# Screenshots are kept in the artifact folder.
#
#   backgrounds_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <assets/backgrounds> <artifacts>
set -euo pipefail

exe=$1
fake_core=$2
backgrounds=$3
artifacts=$4

for tool in Xvfb openbox xdotool xprop xwininfo import identify compare convert; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"

art="$work/share/tavelo-transfer/assets/backgrounds"
mkdir -p "$work/bin" "$work/lib" "$art" "$work/config/tavelo-transfer" "$work/runtime" "$work/home" "$artifacts"
chmod 700 "$work/runtime"
# The explorer lists the home folder: an empty one leaves its pane bare.
mkdir -p "$work/empty-home"
export HOME="$work/empty-home"
export TAVELO_UI_PROBE="$work/probe.tsv"
cp "$exe" "$work/bin/tavelo-transfer"
cp "$fake_core" "$work/lib/libtavelo_transfer_core.so"
cp "$backgrounds"/*.svg "$art/"
ini="$work/config/tavelo-transfer/tavelo-transfer.ini"
write_ini() {  # <themeMode>
    cat >"$ini" <<INI
[General]
window_width=1000
window_height=700
window_x=140
window_y=90
themeMode=$1
language="\\"en\\""
deviceName="\\"Studio\\""
has_completed_onboarding=true
INI
}

start_display_with_openbox

# Starts the program and waits for the shell.
launch_shell() {
    launch
    wait_for "the shell" routed "/"
}
quit() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}

names=(deviceRing explorer transfers sharing clipboard settings)
dark_accents=(D7AB77 65AECF B7B979 D89EAF AB955F 949DA8)
light_accents=(97664B 2C6D86 5C5B20 905067 7B5519 686F7B)

# A point of the page that its content leaves bare: below the page's middle; in the explorer, low in the local pane (the divider runs down the middle); in the settings, the tab
# column below its entries (the tabs' bodies are cards).
sample() {  # [section index]
    geometry
    SX=$((237 + (WIDTH - 237) / 2))
    SY=$((HEIGHT / 2 + 90))
    case "${1:-}" in
    1) SX=$((237 + (WIDTH - 237) * 3 / 7)) SY=$((SY + 60)) ;;
    5) SX=$((237 + 203)) SY=382 ;;
    esac
}
# How many pixels of a part of the picture are the canvas tinted towards the accent: canvas + k (accent - canvas)
# with one k for the three channels (each channel's k within its rounding of 1.5 levels), 0 < k <= 0.2538 (the two
# layers over each other: 1 - (1 - 0.09)(1 - 0.18)), and a channel moved by 10 or more (a line, not its faint
# edge). The section before moves the channels in other proportions.
tinted() {  # <png> <crop> <canvas hex> <accent hex>
    local c=$3 a=$4
    convert "$1" -crop "$2" +repage -format %c histogram:info:- |
        awk -v c="$((16#${c:0:2})) $((16#${c:2:2})) $((16#${c:4:2}))" \
            -v a="$((16#${a:0:2})) $((16#${a:2:2})) $((16#${a:4:2}))" '
            function abs(v) { return v < 0 ? -v : v }
            BEGIN { split(c, cv, " "); split(a, av, " ") }
            {
                split($2, p, /[(),]/); lo = -1; hi = 2; moved = 0
                for (i = 1; i <= 3; i++) {
                    d = p[i + 1] - cv[i]; da = av[i] - cv[i]
                    if (abs(d) >= 10) moved = 1
                    if (abs(da) < 16) { if (abs(d) > abs(da) * 0.2538 + 2) hi = -2; continue }
                    k = d / da; tol = 1.5 / abs(da)
                    if (k - tol > lo) lo = k - tol
                    if (k + tol < hi) hi = k + tol
                }
                if (moved && lo <= hi && hi > 0 && lo <= 0.2538) total += $1
            }
            END { print total + 0 }'
}
# The section's artwork along the page's lower edge, and the picture still there (the cross-fade from the last
# section is over; motion elsewhere, such as the ring's first scan, does not matter).
section_drawn() {  # <png> <canvas hex> <accent hex>
    local band="$((WIDTH - 237 - 40))x70+$((237 + 20))+$((HEIGHT - 80))"
    [ -f "$1" ] && convert "$1" -crop "$band" +repage "$1.before.png"
    shot "$1" && [ "$(tinted "$1" "$band" "$2" "$3")" -ge 40 ] && [ -f "$1.before.png" ] &&
        [ "$(convert "$1" -crop "$band" +repage png:- | compare -metric AE - "$1.before.png" null: 2>&1 || true)" = 0 ]
}

# --- each section in light and dark, in the first pose.
export TAVELO_REDUCED_MOTION=1
for theme in light dark; do
    if [ "$theme" = light ]; then write_ini 1; canvas=F7F8FA; accents=("${light_accents[@]}")
    else write_ini 2; canvas=1E2126; accents=("${dark_accents[@]}"); fi
    launch_shell
    grep -q '\[SectionBackground\] drift started' "$work/app.log" && fail "the drift started under reduced motion"
    for i in 0 1 2 3 4 5; do
        open_section "$i"
        geometry
        png="$work/$theme-${names[$i]}.png"
        wait_for "the ${names[$i]} artwork in $theme (#${accents[$i]} over #$canvas)" section_drawn "$png" "$canvas" \
            "${accents[$i]}"
        cp "$png" "$artifacts/background-$theme-${names[$i]}.png"
    done
    # The About tab's hero: "v" and the version start-up read.
    click_at 300 181
    hero() { awk -F'\t' '$1 == "aboutHeroVersion" && $6 == 1 { print $8 }' "$TAVELO_UI_PROBE" 2>/dev/null; }
    versioned() { hero | grep -qE '^v[0-9]+\.[0-9]+\.[0-9]+'; }
    wait_for "the about page's version" versioned
    grep -q '\[SectionBackground\] drift started' "$work/app.log" && fail "the drift started under reduced motion"
    quit
done

# --- a missing artwork: the explorer stays flat (dark canvas), its panes still drawn.
rm "$art/explorer.svg"
write_ini 2
launch_shell
open_section 1
sample 1
flat() { shot "$work/missing.png" && [ "$(pixel "$work/missing.png" "$SX" "$SY")" = 1E2126 ]; }
wait_for "the flat explorer" flat
# Let the cross-fade from the devices' artwork end: the bare pane around the point has one colour.
one_colour() {
    shot "$work/missing.png"
    [ "$(convert "$work/missing.png" -crop "60x60+$((SX - 30))+$((SY - 30))" -format '%k' info:)" = 1 ]
}
wait_for "a flat page" one_colour
cp "$work/missing.png" "$artifacts/background-missing-explorer.png"
quit
cp "$backgrounds/explorer.svg" "$art/"

# --- motion: two screenshots differ; minimise stops the drift, restore resumes it where it stopped.
unset TAVELO_REDUCED_MOTION
launch_shell
wait_for "the drift to start" grep -q '\[SectionBackground\] drift started' "$work/app.log"
# The splash is gone when the divider shows.
shell_shown() { shot "$work/moving-1.png" && [ "$(pixel "$work/moving-1.png" 236 300)" = 3A3F47 ]; }
wait_for "the shell" shell_shown
cp "$work/moving-1.png" "$artifacts/background-moving-1.png"
moved() {
    shot "$work/moving-2.png"
    [ "$(compare -metric AE "$work/moving-1.png" "$work/moving-2.png" null: 2>&1 || true)" != 0 ]
}
wait_for "the artwork to move" moved
cp "$work/moving-2.png" "$artifacts/background-moving-2.png"

# A loaded window manager can drop the request: it is sent again every few seconds until the drift stops.
drift_stopped() { grep -q '\[SectionBackground\] drift stopped at' "$work/app.log"; }
minimised() {
    drift_stopped && return 0
    xdotool windowminimize "$wid"
    for _ in $(seq 30); do
        drift_stopped && return 0
        sleep 0.1
    done
    return 1
}
wait_for "the drift to stop" minimised
stopped=$(grep -o 'drift stopped at .*' "$work/app.log" | tail -n1 | awk '{print $4}')
starts=$(grep -c 'drift started at' "$work/app.log")
xdotool windowactivate "$wid"
started_again() { [ "$(grep -c 'drift started at' "$work/app.log")" -gt "$starts" ]; }
wait_for "the drift to start again" started_again
resumed=$(grep -o 'drift started at .*' "$work/app.log" | tail -n1 | awk '{print $4}')
[ "$resumed" = "$stopped" ] || fail "the drift stopped at $stopped but resumed at $resumed"
quit

echo "1 passed, 0 failed"
