#!/bin/sh
# Minimising stops the frames and restoring resumes them. The demo clock advances only by
# rendered frames, so a demo minimised for 16 s still shows its first terrain 2 s after it
# is restored, when it would otherwise be past the 15 s change of terrain. Each step is timed
# from the one before it.
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window >/dev/null
wait_until_age $(( WINDOW_SEEN + 2000 ))
shot before >/dev/null
expect_terrain before
probe show minimize || fail "could not minimise"
minimized=$(demo_age)
wait_until_age $(( minimized + 16000 ))
probe show restore || fail "could not restore"
restored=$(demo_age)
wait_until_age $(( restored + 2000 ))
shot restored >/dev/null
restored_taken=$SHOT_TAKEN
wait_until_age $(( restored_taken + 1000 ))
shot later >/dev/null
echo "minimised $(( minimized - WINDOW_SEEN )) ms after the window was seen, for $(( restored - minimized )) ms;" \
    "screenshots $(( restored_taken - restored )) ms after restoring and $(( SHOT_TAKEN - restored_taken )) ms apart"
expect_terrain restored
blueless=$(blueless_terrain_fraction restored)
echo "blueless fraction after restoring: $blueless"
is_greater "$blueless" 0.99 || fail "the terrain changed while minimised"
changed=$(changed_pixels restored later)
echo "changed pixels after restoring: $changed"
is_greater "$changed" 1000 || fail "frames did not resume"
probe post close || fail "could not post close"
wait_exit "$EXIT_TIMEOUT_MS"
echo "exit code $DEMO_CODE"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
