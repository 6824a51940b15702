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
