#!/usr/bin/env bash
# The onboarding of the real program's first start under Xvfb with a window manager (openbox), driven with xdotool:
# "Deutsch" on Welcome, the dark card on Appearance, a name typed on Preferences and committed by a click outside the
# field, the recap on Ready, then "Find my devices" into the shell. The settings file then holds
# has_completed_onboarding true, the name, themeMode 2 and language "de". Screenshots of the five steps in light and
# dark are kept in the artifact folder.
#
#   onboarding_under_xvfb.sh <tavelo-transfer> <fake libtavelo_transfer_core.so> <artifact folder>
set -euo pipefail

exe=$1
fake_core=$2
artifacts=$3

# shellcheck source=../host/xvfb_lib.sh
source "$(dirname "$0")/../host/xvfb_lib.sh"

stage_program "$exe" "$fake_core" "$artifacts"

# shellcheck source=../host/xvfb_app_lib.sh
source "$(dirname "$0")/../host/xvfb_app_lib.sh"
start_program
keep() { shot "$work/s.png"; cp "$work/s.png" "$artifacts/onboarding-$1.png"; }

wait_for "the onboarding" routed /onboarding
sleep 1
geometry

# Client coordinates in a 1000 x 700 window (DejaVu Sans): the bottom bar's Next, Welcome's German chip, the dark
# card, the name field, an empty spot of Preferences and "Find my devices".
next_x=930 next_y=663
german_x=363 german_y=404
dark_x=340 dark_y=188
name_x=500 name_y=193
outside_x=150 outside_y=400
find_x=500 find_y=326

keep welcome-light-en
click_at "$german_x" "$german_y"
wait_for "language de" stored language '\"de\"'
keep welcome-light-de
click_at "$next_x" "$next_y"
keep network-light-de
click_at "$next_x" "$next_y"
keep appearance-light-de
click_at "$next_x" "$next_y"
keep preferences-light-de
click_at "$next_x" "$next_y"
keep ready-light-de
click_at 70 "$next_y"
click_at 70 "$next_y"
click_at "$dark_x" "$dark_y"
wait_for "themeMode 2" stored themeMode 2
dark_drawn() { shot "$work/d.png" && [ "$(pixel "$work/d.png" $((WIDTH - 20)) $((HEIGHT - 100)))" = 1E2126 ]; }
wait_for "the dark canvas" dark_drawn
keep appearance-dark-de
# Back through Network and Welcome in dark, then on to Preferences.
click_at 70 "$next_y"
keep network-dark-de
click_at 70 "$next_y"
keep welcome-dark-de
for _ in 1 2 3; do click_at "$next_x" "$next_y"; done
click_at "$name_x" "$name_y"
xdotool key --window "$wid" ctrl+a
xdotool type --window "$wid" --delay 20 "Desk 42"
click_at "$outside_x" "$outside_y"
wait_for "the name committed by the click outside" stored deviceName '\"Desk 42\"'
keep preferences-dark-de
click_at "$next_x" "$next_y"
keep ready-dark-de
click_at "$find_x" "$find_y"
wait_for "the shell" routed /
stored has_completed_onboarding true || fail "the onboarding is not completed"
stored themeMode 2 || fail "themeMode"
stored language '\"de\"' || fail "language"
stored deviceName '\"Desk 42\"' || fail "deviceName"
sleep 0.5
keep shell-dark-de

echo "1 passed, 0 failed"
