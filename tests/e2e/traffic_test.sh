#!/bin/sh
# A thousand window operations from another process, then WM_USER: the demo survives them,
# exits with 0 and leaves no window behind. Each run draws a fresh seed and prints it first;
# HOLBRIX_TRAFFIC_SEED set to a printed seed replays that run's operations.
. "$(dirname "$0")/demo_lib.sh"

OPERATIONS=1000
if [ -n "${HOLBRIX_TRAFFIC_SEED:-}" ]; then
    seed=$HOLBRIX_TRAFFIC_SEED
    case $seed in
    *[!0-9]*) fail "HOLBRIX_TRAFFIC_SEED must be a number from 0 to 4294967295" ;;
    esac
    [ "${#seed}" -le 10 ] && [ "$seed" -le 4294967295 ] ||
        fail "HOLBRIX_TRAFFIC_SEED must be a number from 0 to 4294967295"
    echo "traffic seed $seed, from HOLBRIX_TRAFFIC_SEED"
else
    seed=$(( ($(date +%s%N) ^ ($$ << 20)) % 4294967296 ))
    echo "traffic seed $seed (HOLBRIX_TRAFFIC_SEED=$seed replays it)"
fi

start_demo
expect_window >/dev/null
wait_until_age $(( WINDOW_SEEN + 1500 ))
traffic_status=0
line=$(probe traffic "$OPERATIONS" "$seed") || traffic_status=$?
traffic_ended=$(demo_age)
echo "$line"

# The line's own figures: every operation taken (the probe's status says the same), every
# kind among them, and the demo's thread keeping up with some of them. On a slow machine
# the traffic may outlast the demo, whose clock starts with its window and ends it at 50 s:
# fewer operations pass only once the window has been seen for 49 s.
figures=$(echo "$line" | sed -n 's/^traffic \([0-9]*\) operations (\(.*\)), \([0-9]*\) not taken within 50 ms, sequence #[0-9a-f]\{8\}$/\1 \3 \2/p')
[ -n "$figures" ] || fail "traffic line not understood, probe status $traffic_status"
set -- $figures
taken=$1
late=$2
shift 2
[ "$taken" -le "$OPERATIONS" ] || fail "$taken operations taken, more than $OPERATIONS"
if [ "$taken" -eq "$OPERATIONS" ]; then
    [ "$traffic_status" -eq 0 ] || fail "all operations taken, but probe status $traffic_status"
else
    [ "$traffic_status" -eq 1 ] || fail "$taken of $OPERATIONS operations taken, but probe status $traffic_status"
    [ "$(( traffic_ended - WINDOW_SEEN ))" -ge 49000 ] ||
        fail "$taken of $OPERATIONS operations taken: the window went away before the demo's end"
    echo "the demo reached its end after $taken operations"
fi
[ "$late" -lt "$taken" ] || fail "the demo took none of the operations within 50 ms"
sum=0
for word in "$@"; do
    count=${word%,}
    case $count in
    '' | *[!0-9]*) continue ;;
    esac
    # A kind of 2 in 100 is missed by all 1000 operations about once in 10^9 runs.
    [ "$count" -gt 0 ] || [ "$taken" -lt "$OPERATIONS" ] || fail "an operation kind was never picked"
    sum=$(( sum + count ))
done
[ "$sum" -eq "$taken" ] || fail "the kinds add up to $sum, not $taken"

wait_exit 20000
echo "exit code $DEMO_CODE after $DEMO_ENDED ms"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"
probe gone 5000 || fail "window left behind"
