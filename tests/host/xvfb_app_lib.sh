# For the scripts that drive the real program's screens: source after xvfb_lib.sh, once $work/bin/tavelo-transfer,
# its lib folder and the settings file ($ini) are in place. start_program starts Xvfb, openbox and the program in the
# C.UTF-8 locale (sets wid); click_at here also lets the screen settle after the click.

start_program() {
    export LC_ALL=C.UTF-8 LANG=C.UTF-8
    start_display_with_openbox
    launch
}

# Clicks at a point of the window (client coordinates) and lets the screen settle.
click_at() {
    geometry
    xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.05 click 1
    sleep 0.5
}
# A line of the settings file as the program writes it (strings as escaped JSON: deviceName=\"Desk 42\").
stored() { grep -qxF "$1=$2" "$ini"; }

# The program's probe of named items (TAVELO_UI_PROBE names its file; see core/ui_probe.h): one line per item with an
# objectName, "name x y width height visible enabled text", tab-separated, rectangles in window pixels.
probe_line() { awk -F'\t' -v n="$1" '$1 == n { print; exit }' "$TAVELO_UI_PROBE" 2>/dev/null; }
probe_field() { probe_line "$1" | cut -f"$2"; }
probe_text() { probe_field "$1" 8; }
# The first visible item of that name (dialogs and panels may leave hidden copies behind).
probe_visible_line() { awk -F'\t' -v n="$1" '$1 == n && $6 == 1 { print; exit }' "$TAVELO_UI_PROBE" 2>/dev/null; }
shown() { [ -n "$(probe_visible_line "$1")" ]; }
hidden() { [ "$(probe_field "$1" 6)" = 0 ]; }
not_shown() { ! shown "$1"; }
enabled() { [ "$(probe_visible_line "$1" | cut -f7)" = 1 ]; }
text_is() { [ "$(probe_text "$1")" = "$2" ]; }
text_matches() { probe_text "$1" | grep -qE -- "$2"; }
# Visible text of an item (the first visible one of that name).
shown_text() { probe_visible_line "$1" | cut -f8; }
shown_text_is() { [ "$(shown_text "$1")" = "$2" ]; }
shown_text_matches() { shown_text "$1" | grep -qE -- "$2"; }
# Any visible item of that name has the text.
some_text_is() { awk -F'\t' -v n="$1" -v t="$2" '$1 == n && $6 == 1 && $8 == t { f = 1 } END { exit !f }' \
    "$TAVELO_UI_PROBE" 2>/dev/null; }
some_text_matches() { awk -F'\t' -v n="$1" -v re="$2" '$1 == n && $6 == 1 && $8 ~ re { f = 1 } END { exit !f }' \
    "$TAVELO_UI_PROBE" 2>/dev/null; }
# The value of an information row (the first visible item of that name, then its "infoValue").
row_value() { awk -F'\t' -v n="$1" '$1 == n && $6 == 1 { f = 1 } f && $1 == "infoValue" { print $8; exit }' \
    "$TAVELO_UI_PROBE" 2>/dev/null; }
# The middle of a named item's first visible copy as "x y" (window pixels); false when none is shown.
centre_of() {
    local line x y w h
    line=$(probe_visible_line "$1")
    [ -n "$line" ] || return 1
    IFS=$'\t' read -r _ x y w h _ <<<"$line"
    echo "$((x + w / 2)) $((y + h / 2))"
}
# Clicks the middle of a named item (its first visible copy) with a button (1: left, 3: right), once or more times,
# and lets the screen settle; false when the item is not shown (a popup that just closed).
try_click_item() {  # <name> [button] [clicks]
    local at
    at=$(centre_of "$1") || return 1
    geometry
    xdotool mousemove $((X + ${at% *})) $((Y + ${at#* })) sleep 0.05 click --repeat "${3:-1}" --delay 90 "${2:-1}"
    sleep 0.5
}
click_item() { try_click_item "$@" || fail "no visible item $1"; }

# Once the start-up splash has closed: the program's only visible window becomes `wid` (the first window found at
# launch may have been the splash).
only_main_window() {
    local ids
    ids=$(xdotool search --onlyvisible --classname tavelo-transfer 2>/dev/null) || return 1
    [ "$(wc -l <<<"$ids")" -eq 1 ] && wid=$ids
}
