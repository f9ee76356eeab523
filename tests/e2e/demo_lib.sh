# Shared by the end-to-end tests: runs the real demo under Wine on $DISPLAY and looks at it
# from outside. Sourced with the demo and the probe as $1 and $2; every wait is bounded.
set -eu

DEMO_EXE=$1
PROBE_EXE=$2
HOLBRIX_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$HOLBRIX_ROOT/scripts/common.sh"
read_window_names || exit 1
# What the probe prints for the demo's window: class, title, position and size.
WINDOW_LINE="window $window_class $window_title 0 0 1920 1080"
WINE=$HOLBRIX_WINE_LOADER
WORK=$(mktemp -d "${TMPDIR:-/tmp}/holbrix-e2e.XXXXXX")
DEMO_PID=""

cleanup() {
    if [ -n "$DEMO_PID" ] && kill -0 "$DEMO_PID" 2>/dev/null; then
        kill -9 "$DEMO_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Ends the test; what the demo printed (a crash's backtrace, say) goes with the failure.
fail() {
    echo "FAIL: $*"
    if [ -s "$WORK/demo.log" ]; then
        echo "the demo's output, last lines:"
        tail -n 20 "$WORK/demo.log"
    fi
    exit 1
}

now_ms() {
    echo $(( $(date +%s%N) / 1000000 ))
}

start_demo() {
    "$WINE" "$DEMO_EXE" </dev/null >"$WORK/demo.log" 2>&1 &
    DEMO_PID=$!
    DEMO_STARTED=$(now_ms)
}

# Milliseconds since start_demo.
demo_age() {
    echo $(( $(now_ms) - DEMO_STARTED ))
}

# Waits until the demo is $1 ms old; with ages of events (WINDOW_SEEN, SHOT_TAKEN) it
# times a step from the step before rather than from the launch.
wait_until_age() {
    while [ "$(demo_age)" -lt "$1" ]; do
        sleep 0.05
    done
}

# How long a demo asked to end may take to do so. Wine without a window manager takes about
# 2 s to destroy a window that was ever active, and longer on a busy machine.
EXIT_TIMEOUT_MS=15000

# wait_exit TIMEOUT_MS: waits for the demo to end; sets DEMO_CODE and DEMO_ENDED (its age).
wait_exit() {
    deadline=$(( $(now_ms) + $1 ))
    while kill -0 "$DEMO_PID" 2>/dev/null; do
        if [ "$(now_ms)" -gt "$deadline" ]; then
            fail "the demo did not exit within $1 ms"
        fi
        sleep 0.05
    done
    DEMO_ENDED=$(demo_age)
    set +e
    wait "$DEMO_PID"
    DEMO_CODE=$?
    set -e
    DEMO_PID=""
}

# Runs the probe and prints its output without the console's carriage returns; its exit
# status is the probe's own.
probe() {
    probe_status=0
    probe_output=$("$WINE" "$PROBE_EXE" "$@" </dev/null 2>/dev/null) || probe_status=$?
    if [ -n "$probe_output" ]; then
        printf '%s\n' "$probe_output" | tr -d '\r'
    fi
    return "$probe_status"
}

# Waits for the demo's window and checks class, title, position and size; sets WINDOW_SEEN
# to the demo's age when the window was found.
expect_window() {
    line=$(probe find 20000) || true
    WINDOW_SEEN=$(demo_age)
    [ "$line" = "$WINDOW_LINE" ] || fail "window seen as: '$line'"
    echo "$line"
    geometry=$(xwininfo -root -tree | grep -F "\"$window_title\"" | head -n 1)
    echo "$geometry" | grep -q '1920x1080+0+0' || fail "X window of the demo: '$geometry'"
}

# shot NAME: a screenshot of the whole screen as $WORK/NAME.png; sets SHOT_TAKEN to the
# demo's age once the screen has been read.
shot() {
    xwd -root -silent -out "$WORK/$1.xwd" || fail "screenshot $1"
    SHOT_TAKEN=$(demo_age)
    convert "xwd:$WORK/$1.xwd" "$WORK/$1.png" || fail "screenshot $1 could not be converted"
    rm -f "$WORK/$1.xwd"
    echo "$WORK/$1.png"
}

# Image figures, on a point-sampled 192x108 copy (no blending of colours).
figure() {
    convert "$WORK/$1.png" -sample 192x108 -format "$2" info:
}

standard_deviation() { figure "$1" '%[fx:standard_deviation]'; }

# Fraction of pixels that are the empty-frame grey 0x303030.
empty_fraction() {
    convert "$WORK/$1.png" -sample 192x108 -fill white -opaque '#303030' -fill black +opaque white -format '%[fx:mean]' info:
}

# Fraction of pixels that are the grey sky or have no blue: the first terrain has no blue.
blueless_terrain_fraction() {
    convert "$WORK/$1.png" -sample 192x108 -fx '(b == 0 || (r > 0.98 && g > 0.98 && b > 0.98)) ? 1 : 0' \
        -format '%[fx:mean]' info:
}

# Pixels that differ between two screenshots (of the point-sampled copies).
changed_pixels() {
    for name in "$1" "$2"; do
        convert "$WORK/$name.png" -sample 192x108 "$WORK/$name-small.png"
    done
    compare -metric AE "$WORK/$1-small.png" "$WORK/$2-small.png" null: 2>&1 || true
}

# is_greater A B: A > B as decimals; anything that is not a number fails.
is_greater() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        number = "^[-+]?[0-9]*[.]?[0-9]+([eE][-+]?[0-9]+)?$"
        if (a !~ number || b !~ number) exit 2
        exit !(a + 0 > b + 0) }'
}

# Checks that a screenshot shows terrain: not uniform and not the empty-frame grey.
expect_terrain() {
    deviation=$(standard_deviation "$1")
    empty=$(empty_fraction "$1")
    echo "$1: deviation $deviation, empty $empty"
    is_greater "$deviation" 0.05 || fail "$1 is uniform"
    is_greater 0.01 "$empty" || fail "$1 shows the empty-frame colour"
}
