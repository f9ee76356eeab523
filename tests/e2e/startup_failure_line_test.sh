#!/bin/sh
# The demo started where it cannot make its window (no display, so Wine has no driver for
# one): it exits with 255 after one debug-output line naming the step that failed and the
# last error, which Wine 8 prints on its seh channel. A prefix and Wine server of its own:
# a server that has seen a display must not start a program without one.
#   startup_failure_line_test.sh EXE WORK_DIR
set -eu
exe=$1
work=$2
. "$(dirname "$0")/../../scripts/wine-env.sh"
prefix=$work/wineprefix

fail() {
    echo "FAIL: $*"
    echo "--- Wine's messages"
    cat "$work/stderr" 2>/dev/null || true
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
stop_server() {
    WINEPREFIX=$prefix "$HOLBRIX_WINE_SERVER" -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap stop_server EXIT
trap 'exit 1' INT TERM

set +e
env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all,warn+seh WINEDLLOVERRIDES="$HOLBRIX_WINEDLLOVERRIDES" \
    timeout 120 "$HOLBRIX_WINE_LOADER" "$exe" >"$work/stdout" 2>"$work/stderr"
code=$?
set -e

[ "$code" -eq 255 ] || fail "exit code $code, not 255"
# Each line of the channel starts with the thread's number.
lines=$(grep -a 'OutputDebugStringA' "$work/stderr" | sed 's/^[0-9a-f]*://' || true)
expected='warn:seh:OutputDebugStringA "holbrix: start-up failed at CreateMainWindow, error 0\n"'
[ "$lines" = "$expected" ] || fail "debug output '$lines', not '$expected'"
echo "exit code 255 after: $lines"
