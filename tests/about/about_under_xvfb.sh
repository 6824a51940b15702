#!/usr/bin/env bash
# The about page and the English legal pages as a person sees them, under Xvfb with openbox (tavelo-update-preview
# --page, under the settings section's theme): the about page light and dark, English and German, and each legal
# page, whose document must load; the hero's mark wears the application's accent, not the section's. Screenshots are
# kept in the artifact folder.
#
#   about_under_xvfb.sh <tavelo-update-preview> <artifact folder>
set -euo pipefail

exe=$1
artifacts=$2

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"

mkdir -p "$artifacts" "$work/downloads"
start_display_with_openbox
export LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QUICK_BACKEND=software

# Shows a page over a fresh preferences file (theme mode, language) and waits for its window (wid).
show_page() {  # <page> <themeMode> <language>
    [ -n "$app_pid" ] && { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; app_pid=; }
    printf '[General]\nthemeMode=%s\nlanguage="\\"%s\\""\napp_update_auto_check=false\n' "$2" "$3" >"$work/prefs.ini"
    : >"$work/app.log"
    "$exe" --prefs "$work/prefs.ini" --downloads "$work/downloads" --page "$1" </dev/null >/dev/null 2>"$work/app.log" &
    app_pid=$!
    find_window() { wid=$(xdotool search --name 'Tavelo Update Preview' 2>/dev/null | head -n1) && [ -n "$wid" ]; }
    wait_for "the preview window" find_window
    mapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; }
    wait_for "the window on screen" mapped
    sleep 1 # the page lays out and the documents load
}

for variant in "1 en light-en" "2 en dark-en" "1 de light-de" "2 de dark-de"; do
    read -r mode language name <<<"$variant"
    show_page about "$mode" "$language"
    shot "$work/about.png"
    cp "$work/about.png" "$artifacts/about-$name.png"
    # The upper dot of the 40-px mark: centred, its top 24 px down.
    geometry
    accent=$(sed -n 's/^\[Preview\] accent #\([0-9a-f]*\) section.*/\1/p' "$work/app.log" | tr a-f A-F)
    section=$(sed -n 's/^\[Preview\] accent .* section #\([0-9a-f]*\)$/\1/p' "$work/app.log" | tr a-f A-F)
    [ -n "$accent" ] || fail "no accent reported"
    [ "$accent" != "$section" ] || fail "the section's accent is the global one ($accent): nothing to tell apart"
    dot=$(pixel "$work/about.png" $((WIDTH / 2 - 20 + 3)) $((24 + 13)))
    [ "$dot" = "$accent" ] || fail "the mark is #$dot in $name, expected the global accent #$accent (section #$section)"
done

# Each legal page's document loads: the program tells its outcome (the page shows the error alert otherwise).
for type in 0 1 2 3 4 5; do
    show_page "legal-$type" 1 en
    outcome() { grep -qE "^\[Preview\] legal $type (data|error)" "$work/app.log"; }
    wait_for "legal page $type's document" outcome
    grep -q "^\[Preview\] legal $type data" "$work/app.log" || fail "legal page $type did not load"
    shot "$work/legal.png"
    cp "$work/legal.png" "$artifacts/legal-$type-light-en.png"
done

echo "1 passed, 0 failed"
