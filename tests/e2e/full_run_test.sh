#!/bin/sh
# A whole run: terrain and palette change after 15 s and 30 s, and the demo quits by itself
# with 0 a little after 50 s.
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window >/dev/null
for when in 5 20 40; do
    wait_until_age $(( when * 1000 ))
    shot "at-$when" >/dev/null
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
wait_exit 20000
echo "exit code $DEMO_CODE after $DEMO_ENDED ms"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
[ "$DEMO_ENDED" -ge 50000 ] || fail "quit before 50 s"
[ "$DEMO_ENDED" -le 56000 ] || fail "quit long after 50 s"
