#!/bin/sh
# WM_CLOSE and WM_USER sent to the window each end the demo with 0.
. "$(dirname "$0")/demo_lib.sh"

for message in close user; do
    start_demo
    expect_window >/dev/null
    wait_until_age $(( WINDOW_SEEN + 1500 ))
    probe post "$message" || fail "could not post $message"
    wait_exit "$EXIT_TIMEOUT_MS"
    echo "$message: exit code $DEMO_CODE after $DEMO_ENDED ms"
    [ "$DEMO_CODE" -eq 0 ] || fail "$message: exit code $DEMO_CODE"
    probe gone 5000 || fail "$message: window left behind"
done
