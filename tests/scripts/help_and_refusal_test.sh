#!/bin/sh
# Every command in scripts/ (its executable files: common.sh and wine-env.sh are sourced) held
# to the same rules, so that a new one is held too: --help and -h print its usage on standard
# output (first line "usage: scripts/NAME", every option it parses, every variable of the
# environment it reads), nothing on standard error, exit status 0, and run nothing; an option
# it does not take, and each command line of the table below, gives one line on standard error
# opening with "scripts/NAME: " (naming the bogus option), exit status 2, and runs nothing.
# Every program a script could start is a stand-in that writes down that it ran and fails, and
# the checkout the scripts see is a scratch one, so a script that goes on fails in a second.
#   help_and_refusal_test.sh SOURCE_DIR WORK_DIR
set -eu
ROOT=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/bin" "$WORK/root"
. "$(dirname "$0")/stand_ins.sh"
make_scratch_root "$ROOT" "$WORK/root"
(cd "$WORK/root" && find . | sort) >"$WORK/files.before"
for program in apt-get sudo dpkg-query cmake ctest npm node git zip gzip ffmpeg taskset Xvfb xdpyinfo \
    xdotool xwd convert wine64 wineserver; do
    stand_in "$WORK/bin" "$program" "exit 1"
done
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME ARGS...: scripts/NAME on the scratch checkout with the stand-ins, no display; its
# output in $WORK/stdout and $WORK/stderr, its exit status in $code; fails when it ran any
# program or wrote into the checkout.
run() {
    name=$1
    shift
    rm -f "$WORK/bin/ran"
    set +e
    env -u DISPLAY -u HOLBRIX_JOBS HOLBRIX_ROOT="$WORK/root" PATH="$WORK/bin:$PATH" \
        timeout 20 "$ROOT/scripts/$name" "$@" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
    code=$?
    set -e
    if [ -s "$WORK/bin/ran" ]; then
        fail "scripts/$name $*: ran $(head -n 1 "$WORK/bin/ran")"
    fi
    (cd "$WORK/root" && find . | sort) >"$WORK/files"
    if ! cmp -s "$WORK/files" "$WORK/files.before"; then
        fail "scripts/$name $*: wrote into the checkout: $(diff "$WORK/files.before" "$WORK/files" | grep '^>' | tr '\n' ' ')"
        rm -rf "$WORK/root"
        mkdir -p "$WORK/root"
        make_scratch_root "$ROOT" "$WORK/root"
    fi
}

# expect_refusal NAME NEEDLE ARGS...: exit status 2 and one line on standard error, opening
# with scripts/NAME and holding NEEDLE, nothing on standard output.
expect_refusal() {
    name=$1
    needle=$2
    shift 2
    run "$name" "$@"
    if [ "$code" -ne 2 ] || [ -s "$WORK/stdout" ] || [ "$(wc -l <"$WORK/stderr")" -ne 1 ] ||
        ! grep -q "^scripts/$name: " "$WORK/stderr" || ! grep -qF -- "$needle" "$WORK/stderr"; then
        fail "scripts/$name $*: exit $code, not 2 with one line on stderr holding '$needle': $(cat "$WORK/stdout" "$WORK/stderr")"
    fi
}

# The options a script parses (its case labels that start with -) and the variables of the
# environment it reads (${NAME:-...}), with HOLBRIX_JOBS where it builds.
parsed_options() {
    grep -oE '^[[:space:]]+-{1,2}[a-z][a-z0-9-]*( \| -{1,2}[a-z][a-z0-9-]*)*\)' "$1" | tr -d ' )\t' | tr '|' '\n' | sort -u
}
read_variables() {
    grep -oE '\$\{(HOLBRIX_[A-Z_]+|SOURCE_DATE_EPOCH|DISPLAY):-' "$1" | sed 's/^\${//; s/:-$//' | sort -u
    if grep -qE 'configure_and_build|quiet_build|HOLBRIX_JOBS' "$1"; then
        echo HOLBRIX_JOBS
    fi
}

scripts=""
for path in "$ROOT"/scripts/*; do
    [ -f "$path" ] && [ -x "$path" ] || continue
    scripts="$scripts $(basename "$path")"
done
echo "scripts:$scripts"
[ -n "$scripts" ] || fail "no executable scripts in $ROOT/scripts"

for name in $scripts; do
    run "$name" --help
    cp "$WORK/stdout" "$WORK/help"
    if [ "$code" -ne 0 ] || [ -s "$WORK/stderr" ]; then
        fail "scripts/$name --help: exit $code, stderr: $(cat "$WORK/stderr")"
    fi
    head -n 1 "$WORK/help" | grep -qE "^usage: scripts/$name( |\$)" ||
        fail "scripts/$name --help does not open with 'usage: scripts/$name': $(head -n 1 "$WORK/help")"
    for option in $(parsed_options "$ROOT/scripts/$name"); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$WORK/help" || fail "scripts/$name --help does not name its option $option"
    done
    for variable in $(read_variables "$ROOT/scripts/$name"); do
        grep -qw -- "$variable" "$WORK/help" || fail "scripts/$name --help does not name $variable, which it reads"
    done
    run "$name" -h
    if [ "$code" -ne 0 ] || [ -s "$WORK/stderr" ] || ! cmp -s "$WORK/stdout" "$WORK/help"; then
        fail "scripts/$name -h: exit $code, not the lines of --help: $(cat "$WORK/stdout" "$WORK/stderr")"
    fi
    expect_refusal "$name" "'--no-such-option'" --no-such-option
    echo "scripts/$name: --help $(wc -l <"$WORK/help") lines, -h the same, --no-such-option refused"
done

# Command lines each script refuses | what its line holds.
while IFS='|' read -r name args needle; do
    eval "set -- $args"
    expect_refusal "$name" "$needle" "$@"
done <<'END'
test|--quik|'--quik'
test|quick|'quick'
demo|foo|'foo'
demo|--help-me|'--help-me'
with-display||needs a command
with-display|-x ls|'-x'
release|a b|'a'
release|''|empty
video|--frames 0 clip.mp4|'0'
video|--frames|--frames
video|a.mp4 b.mp4|'b.mp4'
bench|--cores|--cores
bench|--program nothing|'nothing'
bench|--browser firefox|--web
web|--port 65536|'65536'
web|--port -1|'-1'
END

if [ $failures -ne 0 ]; then
    echo "scripts' help and refusals: $failures failure(s)"
    exit 1
fi
echo "scripts' help and refusals: all passed"
