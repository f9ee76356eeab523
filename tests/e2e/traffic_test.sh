#!/bin/sh
# A thousand window operations from another process, then WM_USER: the demo survives them,
# exits with 0 and leaves no window behind.
. "$(dirname "$0")/demo_lib.sh"

start_demo
expect_window >/dev/null
wait_until_age 1500
line=$(probe traffic 1000 7) || fail "traffic: '$line'"
echo "$line"
wait_exit 20000
echo "exit code $DEMO_CODE after $DEMO_ENDED ms"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
probe gone 5000 || fail "window left behind"
