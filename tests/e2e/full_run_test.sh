#!/bin/sh
# A whole run: terrain and palette change after 15 s and 30 s, and the demo quits by itself
# with 0 a little after 50 s. The demo's clock starts with its window, so the times are
# counted from the window being seen; the end may take up to EXIT_TIMEOUT_MS more, the time
# any run is given to end (Wine alone takes about 2 s to destroy the window).
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window >/dev/null
echo "window seen $WINDOW_SEEN ms after the launch"
for when in $HOLBRIX_SCENE_SECONDS; do
    wait_until_age $(( WINDOW_SEEN + when * 1000 ))
    shot "at-$when" >/dev/null
    echo "at-$when: taken $(( SHOT_TAKEN - WINDOW_SEEN )) ms after the window was seen"
    expect_terrain "at-$when"
done
first=$(blueless_terrain_fraction at-5)
second=$(blueless_terrain_fraction at-20)
third=$(blueless_terrain_fraction at-40)
echo "blueless terrain: $first at 5 s, $second at 20 s, $third at 40 s"
is_greater "$first" 0.99 || fail "5 s: not the first terrain"
is_greater 0.5 "$second" || fail "20 s: still the first terrain"
changed=$(changed_pixels at-20 at-40)
echo "changed pixels from 20 s to 40 s: $changed"
is_greater "$changed" 10000 || fail "no change of palette at 30 s"
latest=$(( WINDOW_SEEN + 50000 + EXIT_TIMEOUT_MS ))
wait_exit $(( latest - $(demo_age) ))
ran=$(( DEMO_ENDED - WINDOW_SEEN ))
echo "exit code $DEMO_CODE after $DEMO_ENDED ms, $ran ms after the window was seen"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
[ "$DEMO_ENDED" -ge 50000 ] || fail "quit before 50 s"
[ "$DEMO_ENDED" -le "$latest" ] || fail "quit more than $EXIT_TIMEOUT_MS ms after 50 s"
