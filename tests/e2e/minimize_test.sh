#!/bin/sh
# Minimising stops the frames and restoring resumes them. The demo clock advances only by
# rendered frames, so a demo minimised for 16 s still shows its first terrain 20 s after
# start, when it would otherwise be past the 15 s change of terrain.
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window >/dev/null
wait_until_age 2000
shot before >/dev/null
expect_terrain before
probe show minimize || fail "could not minimise"
wait_until_age 18000
probe show restore || fail "could not restore"
wait_until_age 20000
shot restored >/dev/null
wait_until_age 21000
shot later >/dev/null
expect_terrain restored
blueless=$(blueless_terrain_fraction restored)
echo "blueless fraction after restoring: $blueless"
is_greater "$blueless" 0.99 || fail "the terrain changed while minimised"
changed=$(changed_pixels restored later)
echo "changed pixels after restoring: $changed"
is_greater "$changed" 1000 || fail "frames did not resume"
probe post close
wait_exit "$EXIT_TIMEOUT_MS"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
