#!/bin/sh
# scripts/demo as a new user first runs it: no display and no Wine prefix yet. It makes the
# prefix before the demo starts, saves one screenshot of each scene, prints nothing but its
# own lines and exits with 0. $1 is the demo to run, $2 a folder for the run's files.
set -eu

DEMO_EXE=$1
OUT=$2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

# The prefix is about 700 MB: it goes at the end too.
rm -rf "$OUT"
mkdir -p "$OUT"
trap 'rm -rf "$OUT/wineprefix"' EXIT INT TERM

fail() {
    echo "FAIL: $*"
    for file in stdout stderr wine.log; do
        echo "--- $file"
        cat "$OUT/$file" 2>/dev/null || true
    done
    exit 1
}

# The script ends the demo, its Wine server and its display itself, also on timeout's TERM.
set +e
env -u DISPLAY HOLBRIX_DEMO_EXE="$DEMO_EXE" HOLBRIX_DEMO_PREFIX="$OUT/wineprefix" \
    HOLBRIX_DEMO_LOG="$OUT/wine.log" HOLBRIX_DEMO_SCREENSHOTS="$OUT/screenshots" \
    timeout 200 "$ROOT/scripts/demo" >"$OUT/stdout" 2>"$OUT/stderr"
code=$?
set -e
cat "$OUT/stdout"
[ "$code" -eq 0 ] || fail "scripts/demo exited with $code"
[ ! -s "$OUT/stderr" ] || fail "scripts/demo wrote to its standard error"

# Its own lines and nothing else: Wine's messages belong in the log.
expected="$OUT/expected"
{
    echo "making the Wine prefix ${OUT#"$ROOT"/}/wineprefix (first run only)... N s"
    for scene in 0 1 2; do
        echo "screenshot: $OUT/screenshots/scene-$scene.png"
    done
    echo "exit code 0 after N s"
} >"$expected"
sed -E 's/\.\.\. [0-9]+ s$/... N s/; s/^(exit code 0 after) [0-9]+ s$/\1 N s/' "$OUT/stdout" >"$OUT/seen"
cmp -s "$expected" "$OUT/seen" || fail "other lines than the script's own: $(diff "$expected" "$OUT/seen" || true)"
[ -f "$OUT/wineprefix/system.reg" ] || fail "no Wine prefix at $OUT/wineprefix"

. "$ROOT/tests/support/scene_screenshots.sh"
check_scene_screenshots "$OUT/screenshots/scene-"
