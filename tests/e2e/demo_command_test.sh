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

# mean CHANNEL SCENE: the screenshot's mean of r, g, b (0 to 1) or its standard deviation.
mean() {
    convert "$OUT/screenshots/scene-$2.png" -sample 192x108 -format "%[fx:$1]" info:
}
# holds EXPRESSION A [B]: true when awk finds the expression true of the figures a and b.
holds() {
    awk -v a="$2" -v b="${3:-0}" "BEGIN { exit !($1) }"
}
for scene in 0 1 2; do
    echo "scene-$scene.png: mean r $(mean mean.r $scene) g $(mean mean.g $scene) b $(mean mean.b $scene)," \
        "deviation $(mean standard_deviation $scene)"
    holds 'a > 0.05' "$(mean standard_deviation $scene)" || fail "scene-$scene.png is uniform"
done
# Scene 0 has no blue at all: yellowish columns under green tops. Scene 1's dim colours
# and scene 2's bright shifted ones are told apart by their blue (over 2 s either side of
# 5, 20 and 40 s the blue means lie in 0.26-0.31 and 0.45-0.65).
holds 'a < 0.01 && b > 0.2' "$(mean mean.b 0)" "$(mean mean.g 0)" || fail "scene-0.png is not the first terrain"
holds 'a > 0.15 && a < 0.38' "$(mean mean.b 1)" || fail "scene-1.png is not the second terrain"
holds 'a > 0.38' "$(mean mean.b 2)" || fail "scene-2.png is not the third terrain"
