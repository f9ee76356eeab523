#!/bin/sh
# scripts/demo when the demo fails: with a display it prints the demo's exit code and exits
# with it; without one it stops with 1 and one line when the demo ends before its window
# appears, or when no window appears in time (30 s unless HOLBRIX_DEMO_WINDOW_WAIT says
# otherwise; 3 s here). $1 and $2 are stand-ins that exit with 255
# and that never show a window, $3 a folder for the runs' files.
set -eu

EXITS_255=$1
NO_WINDOW=$2
OUT=$3
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PREFIX="$OUT/wineprefix"
LOG="$OUT/wine.log"

rm -rf "$OUT"
mkdir -p "$OUT"
trap 'rm -rf "$PREFIX"' EXIT INT TERM

fail() {
    echo "FAIL: $*"
    for file in stdout stderr; do
        echo "--- $file"
        cat "$OUT/$file" 2>/dev/null || true
    done
    exit 1
}

# run_demo EXE [env -u DISPLAY]: runs scripts/demo on EXE; sets code, and leaves its lines in
# $OUT/stdout and $OUT/stderr without the one that says the prefix is being made.
run_demo() {
    exe=$1
    shift
    set +e
    "$@" env HOLBRIX_DEMO_EXE="$exe" HOLBRIX_DEMO_PREFIX="$PREFIX" HOLBRIX_DEMO_LOG="$LOG" \
        HOLBRIX_DEMO_SCREENSHOTS="$OUT/screenshots" timeout 120 "$ROOT/scripts/demo" >"$OUT/stdout.all" 2>"$OUT/stderr"
    code=$?
    set -e
    grep -v '^making the Wine prefix ' "$OUT/stdout.all" >"$OUT/stdout" || true
    # Nothing of the run stays behind: no process of its prefix (the stand-in, Wine's
    # server) is left once the script has ended.
    deadline=$(( $(date +%s) + 10 ))
    while :; do
        # Processes that end meanwhile make grep's status 2: only its list counts.
        left=$(grep -lzxF "WINEPREFIX=$PREFIX" /proc/[0-9]*/environ 2>/dev/null || true)
        [ -n "$left" ] || break
        if [ "$(date +%s)" -ge "$deadline" ]; then
            names=""
            for file in $left; do
                pid=${file#/proc/}
                pid=${pid%/environ}
                names="$names $pid ($(cat "/proc/$pid/comm" 2>/dev/null))"
                kill -9 "$pid" 2>/dev/null || true
            done
            fail "still running after scripts/demo ended, of its prefix:$names"
        fi
        sleep 0.1
    done
}

# expect_lines FILE LINE...: FILE holds exactly these lines.
expect_lines() {
    file=$1
    shift
    printf '%s\n' "$@" >"$OUT/expected"
    cmp -s "$OUT/expected" "$file" || fail "$(basename "$file") is not as expected: $(diff "$OUT/expected" "$file" || true)"
}

# A display of its own (the test's), and a demo that fails: the code is printed and passed on.
[ -n "${DISPLAY:-}" ] || fail "no display to run on"
run_demo "$EXITS_255"
echo "with a display: exit $code, $(cat "$OUT/stdout" | tr '\n' ' ')"
[ "$code" -eq 255 ] || fail "with a display, scripts/demo exited with $code for a demo that exited with 255"
expect_lines "$OUT/stdout" "exit code 255" "Wine's messages: $LOG"
[ ! -s "$OUT/stderr" ] || fail "scripts/demo wrote to its standard error"

# No display: the script makes one and waits for the window.
run_demo "$EXITS_255" env -u DISPLAY
echo "without a display, exits with 255: exit $code, $(cat "$OUT/stderr")"
[ "$code" -eq 1 ] || fail "without a display, scripts/demo exited with $code for a demo that exited with 255"
expect_lines "$OUT/stderr" \
    "scripts/demo: the demo ended with exit code 255 before its window appeared; Wine's messages: $LOG"
[ ! -s "$OUT/stdout" ] || fail "scripts/demo printed more than its failure"

started=$(date +%s)
run_demo "$NO_WINDOW" env -u DISPLAY HOLBRIX_DEMO_WINDOW_WAIT=3
waited=$(( $(date +%s) - started ))
echo "without a display, no window: exit $code after $waited s, $(cat "$OUT/stderr")"
[ "$code" -eq 1 ] || fail "scripts/demo exited with $code for a demo that showed no window"
# Where the threads are pinned, the script also says that it found no workers to pin.
grep -v '^scripts: no [0-9]* threads named ' "$OUT/stderr" >"$OUT/stderr.own" || true
expect_lines "$OUT/stderr.own" "scripts/demo: the demo's window did not appear within 3 s; Wine's messages: $LOG"
[ ! -s "$OUT/stdout" ] || fail "scripts/demo printed more than its failure"
# At least the 3 s asked for, and less than the 30 s it would wait unasked (the prefix is
# made by now).
[ "$waited" -ge 3 ] || fail "scripts/demo gave up on the window after $waited s, not 3"
[ "$waited" -lt 30 ] || fail "scripts/demo waited $waited s for the window, not the 3 s asked for"

# A wait that is not a whole number of seconds is refused before anything starts (an empty
# one counts as unset).
for wait in 0 03 1.5 -2 abc 1000000; do
    run_demo "$NO_WINDOW" env -u DISPLAY HOLBRIX_DEMO_WINDOW_WAIT="$wait"
    [ "$code" -eq 1 ] || fail "scripts/demo exited with $code for the window wait '$wait'"
    expect_lines "$OUT/stderr" "scripts/demo: HOLBRIX_DEMO_WINDOW_WAIT is not a whole number of seconds above 0: '$wait'"
    [ ! -s "$OUT/stdout" ] || fail "scripts/demo printed more than its failure for the window wait '$wait'"
done
echo "window waits refused: 0 03 1.5 -2 abc 1000000"
