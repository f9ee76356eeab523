#!/bin/sh
# The demo opens its window, shows moving terrain, and Escape ends it at once with 0.
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window
wait_until_age 3000
shot first >/dev/null
wait_until_age 3500
shot second >/dev/null
expect_terrain first
expect_terrain second
changed=$(changed_pixels first second)
echo "changed pixels: $changed of 20736"
is_greater "$changed" 1000 || fail "the picture does not move"

pressed=$(demo_age)
xdotool key Escape
wait_exit "$EXIT_TIMEOUT_MS"
echo "exit code $DEMO_CODE, $(( DEMO_ENDED - pressed )) ms after Escape"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
