#!/bin/sh
# scripts/web's options: refused ones in one line with exit status 2; --out writing the site's
# page, scripts and modules (not Node's package.json) to a folder and nothing else.
# $1 is the built site folder, $2 a folder for the test's files.
set -eu

SITE=$1
OUT=$2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$OUT"
mkdir -p "$OUT"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run ARGS...: scripts/web on the built site (nothing is built), its output in $OUT/stdout
# and $OUT/stderr, its exit status in $code.
run() {
    set +e
    env -u DISPLAY HOLBRIX_WEB_SITE="$SITE" timeout 120 "$ROOT/scripts/web" "$@" >"$OUT/stdout" 2>"$OUT/stderr"
    code=$?
    set -e
}

# Each refused command line, one per line.
while IFS= read -r args; do
    eval "set -- $args"
    run "$@"
    lines=$(wc -l <"$OUT/stderr")
    if [ "$code" -ne 2 ] || [ "$lines" -ne 1 ] || [ -s "$OUT/stdout" ]; then
        fail "scripts/web $args: exit $code, $lines lines on standard error: $(cat "$OUT/stderr" "$OUT/stdout")"
    fi
done <<'EOF'
--bogus
--out
--out ''
--port
--port 80x
--port 70000
--serve --screenshots
--out dir --serve
--out dir --port 9000
--screenshots --no-isolation
serve
EOF

# --out into a new folder, then again over the first one (the files are replaced).
for pass in first second; do
    run --out "$OUT/static"
    [ "$code" -eq 0 ] || fail "scripts/web --out ($pass): exit $code: $(cat "$OUT/stderr")"
    [ ! -s "$OUT/stderr" ] || fail "scripts/web --out ($pass) wrote to standard error: $(cat "$OUT/stderr")"
    grep -q "^wrote [0-9]* files to $OUT/static\$" "$OUT/stdout" || fail "scripts/web --out ($pass) said: $(cat "$OUT/stdout")"
    grep -q 'Cross-Origin-Opener-Policy: same-origin.*Cross-Origin-Embedder-Policy: require-corp' "$OUT/stdout" ||
        fail "scripts/web --out ($pass) did not name the two headers: $(cat "$OUT/stdout")"
    echo stale >"$OUT/static/index.html"
done
run --out "$OUT/static"
expected=$(cd "$SITE" && ls | grep -vx package.json)
written=$(cd "$OUT/static" && ls)
[ "$expected" = "$written" ] || fail "scripts/web --out wrote [$written], not [$expected]"
for file in $expected; do
    diff -r "$SITE/$file" "$OUT/static/$file" >/dev/null || fail "scripts/web --out: $file differs from the site's"
done
ls -a "$OUT" | grep -q '^\.web-out' && fail "scripts/web --out left its staging folder in $OUT"

# A file where the folder should be: one line, exit 1, the file as it was.
echo keep >"$OUT/a-file"
run --out "$OUT/a-file"
if [ "$code" -ne 1 ] || [ "$(wc -l <"$OUT/stderr")" -ne 1 ] || [ "$(cat "$OUT/a-file")" != keep ]; then
    fail "scripts/web --out onto a file: exit $code: $(cat "$OUT/stderr")"
fi

if [ $failures -ne 0 ]; then
    echo "web command: $failures failure(s)"
    exit 1
fi
echo "web command: all passed"
