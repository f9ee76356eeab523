#!/bin/sh
# The live page in a headless engine, one screenshot of each scene (at the scripts' scene times)
# told apart by their mean colours, then the run's own end: for Chromium scripts/web without a
# display, for the other engines the screenshot tool itself (scripts/web runs Chromium only).
# $1 is the built site folder, $2 a folder for the run's files, $3 the engine (default chromium).
set -eu

SITE=$1
OUT=$2
ENGINE=${3:-chromium}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HOLBRIX_ROOT=$ROOT
. "$ROOT/scripts/common.sh"
rm -rf "$OUT"
mkdir -p "$OUT"

fail() {
    echo "FAIL: $*"
    for file in stdout stderr; do
        echo "--- $file"
        cat "$OUT/$file" 2>/dev/null || true
    done
    exit 1
}

# The script ends its browser and server itself, also on timeout's TERM.
set +e
if [ "$ENGINE" = chromium ]; then
    command="scripts/web"
    env -u DISPLAY HOLBRIX_WEB_SITE="$SITE" HOLBRIX_WEB_SCREENSHOTS="$OUT/screenshots" \
        timeout 200 "$ROOT/scripts/web" >"$OUT/stdout" 2>"$OUT/stderr"
else
    command="screenshots.mjs --browser $ENGINE"
    timeout 200 node "$ROOT/tools/web/screenshots.mjs" --browser "$ENGINE" --at "$HOLBRIX_SCENE_SECONDS" "$SITE" "$OUT/screenshots" \
        >"$OUT/stdout" 2>"$OUT/stderr"
fi
code=$?
set -e
cat "$OUT/stdout"
[ "$code" -eq 0 ] || fail "$command exited with $code"
[ ! -s "$OUT/stderr" ] || fail "$command wrote to its standard error"

expected="$OUT/expected"
{
    for scene in 0 1 2; do
        echo "screenshot: $OUT/screenshots/web-scene-$scene.png"
    done
    echo "the page's run ended after N s"
} >"$expected"
sed -E 's/^(the page.s run ended after) [0-9]+ s$/\1 N s/' "$OUT/stdout" >"$OUT/seen"
cmp -s "$expected" "$OUT/seen" || fail "other lines than the script's own: $(diff "$expected" "$OUT/seen" || true)"
seconds=$(sed -n 's/^the page.s run ended after \([0-9]*\) s$/\1/p' "$OUT/stdout")
[ "$seconds" -ge 45 ] && [ "$seconds" -le 60 ] || fail "the run ended after $seconds s, not about 50"

. "$ROOT/tests/support/scene_screenshots.sh"
check_scene_screenshots "$OUT/screenshots/web-scene-"
echo "web screenshots: all passed"
