#!/bin/sh
# The demo opens its window, shows moving terrain, and Escape ends it at once with 0. The
# second screenshot is taken at least a second after the first, time enough for the picture
# to move however late the first one came.
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window
wait_until_age $(( WINDOW_SEEN + 1500 ))
shot first >/dev/null
first_taken=$SHOT_TAKEN
wait_until_age $(( first_taken + 1000 ))
shot second >/dev/null
echo "screenshots $(( first_taken - WINDOW_SEEN )) ms after the window was seen and $(( SHOT_TAKEN - first_taken )) ms apart"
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
