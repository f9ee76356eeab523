#!/bin/sh
# scripts/web without a display: the live page in headless Chromium, one screenshot of each
# scene at about 5, 20 and 40 s told apart by their mean colours, then the run's own end.
# $1 is the built site folder, $2 a folder for the run's files.
set -eu

SITE=$1
OUT=$2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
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
env -u DISPLAY HOLBRIX_WEB_SITE="$SITE" HOLBRIX_WEB_SCREENSHOTS="$OUT/screenshots" \
    timeout 200 "$ROOT/scripts/web" >"$OUT/stdout" 2>"$OUT/stderr"
code=$?
set -e
cat "$OUT/stdout"
[ "$code" -eq 0 ] || fail "scripts/web exited with $code"
[ ! -s "$OUT/stderr" ] || fail "scripts/web wrote to its standard error"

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

# mean CHANNEL SCENE: the screenshot's mean of r, g, b (0 to 1) or its standard deviation.
mean() {
    convert "$OUT/screenshots/web-scene-$2.png" -sample 192x108 -format "%[fx:$1]" info:
}
holds() {
    awk -v a="$2" -v b="${3:-0}" "BEGIN { exit !($1) }"
}
for scene in 0 1 2; do
    echo "web-scene-$scene.png: mean r $(mean mean.r $scene) g $(mean mean.g $scene) b $(mean mean.b $scene)," \
        "deviation $(mean standard_deviation $scene)"
    holds 'a > 0.05' "$(mean standard_deviation $scene)" || fail "web-scene-$scene.png is uniform"
done
# The demo command test's rule: scene 0 has no blue at all (yellowish columns under green
# tops); scene 1's dim colours and scene 2's bright shifted ones differ in their blue.
holds 'a < 0.01 && b > 0.2' "$(mean mean.b 0)" "$(mean mean.g 0)" || fail "web-scene-0.png is not the first terrain"
holds 'a > 0.15 && a < 0.38' "$(mean mean.b 1)" || fail "web-scene-1.png is not the second terrain"
holds 'a > 0.38' "$(mean mean.b 2)" || fail "web-scene-2.png is not the third terrain"
echo "web screenshots: all passed"
