#!/bin/sh
# Drives render-frames from outside.
#   render_frames_cli.sh errors TOOL WORKDIR      bad input: one line, non-zero exit, nothing written
#   render_frames_cli.sh lines TOOL WORKDIR EXPECTED
#                                                 the printed lines, byte for byte, and the PNGs
set -u
mode=$1
tool=$2
work=$3
failures=0

rm -rf "$work"
mkdir -p "$work/out"
printf '10000\n20000\n30000\n' > "$work/three.us"
printf '10000\r\n20000\r\n' > "$work/crlf.us"
printf '10000\n12a\n30000\n' > "$work/bad-line.us"
printf '10000\n-5\n' > "$work/negative.us"
printf '10000\n\n30000\n' > "$work/blank-line.us"
: > "$work/not-a-dir"

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect_error NEEDLE ARGS...: the tool must refuse with one line on stderr that contains
# NEEDLE, print nothing on stdout and leave the output directory empty.
expect_error() {
    needle=$1
    shift
    "$tool" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    lines=$(wc -l <"$work/stderr")
    if [ $status -eq 0 ]; then
        fail "exit 0 for: $*"
    elif [ -s "$work/stdout" ]; then
        fail "stdout written for: $*"
    elif [ "$lines" -ne 1 ]; then
        fail "$lines lines on stderr for: $*"
    elif ! grep -q "^render-frames: .*$needle" "$work/stderr"; then
        fail "message '$(cat "$work/stderr")' lacks '$needle' for: $*"
    elif [ -n "$(ls -A "$work/out")" ]; then
        fail "files written for: $*"
    fi
}

errors() {
    expect_error "usage"
    expect_error "unknown option '--bogus'" --bogus 1 --frames 1 --dump 1 --step-us 1
    expect_error "unknown option 'frames'" frames 1
    expect_error "more than once" --step-us 1 --frames 1 --frames 2 --dump 1
    expect_error "more than once" --step-us 1 --frames 2 --dump 1 --dump 2
    expect_error "needs a value" --step-us 1 --frames 1 --dump
    expect_error "needs a value" --frames
    expect_error "required" --frames 3 --dump 1
    expect_error "exclude each other" --step-us 1 --us-file "$work/three.us" --frames 1 --dump 1
    expect_error "--frames is required" --step-us 1 --dump 1
    expect_error "--dump is required" --step-us 1 --frames 1
    expect_error "not a whole number" --step-us abc --frames 1 --dump 1
    expect_error "not a whole number" --step-us "" --frames 1 --dump 1
    expect_error "not a whole number" --step-us 1.5 --frames 1 --dump 1
    expect_error "not a whole number" --step-us " 1" --frames 1 --dump 1
    expect_error "must not be negative" --step-us -5 --frames 1 --dump 1
    expect_error "must not be negative" --step-us 1 --frames -2 --dump 1
    expect_error "at least 1" --step-us 1 --frames 0 --dump 1
    expect_error "not a whole number" --step-us 1 --frames 12x --dump 1
    expect_error "too large" --step-us 1 --frames 18446744073709551616 --dump 1
    expect_error "at least 1" --step-us 1 --frames 3 --dump 0
    expect_error "not a whole number" --step-us 1 --frames 3 --dump 1,,2
    expect_error "not a whole number" --step-us 1 --frames 3 --dump 1,
    expect_error "must not be negative" --step-us 1 --frames 3 --dump -1
    expect_error "twice" --step-us 1 --frames 3 --dump 2,1,2
    expect_error "beyond --frames 3" --step-us 1 --frames 3 --dump 1,4
    expect_error "cannot read us-file" --us-file "$work/missing.us" --frames 1 --dump 1
    expect_error "cannot read us-file" --us-file "$work/out" --frames 1 --dump 1
    expect_error "line 2 " --us-file "$work/bad-line.us" --frames 1 --dump 1
    expect_error "line 2 " --us-file "$work/negative.us" --frames 1 --dump 1
    expect_error "line 2 " --us-file "$work/blank-line.us" --frames 1 --dump 1
    expect_error "has 3 lines" --us-file "$work/three.us" --frames 4 --dump 1
    expect_error "not a directory" --step-us 1 --frames 1 --dump 1 --png "$work/not-a-dir"
    expect_error "cannot write to directory" --step-us 1 --frames 1 --dump 1 --png "$work/no/such/dir"
    expect_error "needs a directory" --step-us 1 --frames 1 --dump 1 --png ""
    # Everything is checked before the PNG directory is made.
    expect_error "beyond" --step-us 1 --frames 1 --dump 2 --png "$work/out/new"
    if [ "$(id -u)" -ne 0 ]; then
        mkdir "$work/read-only" && chmod 500 "$work/read-only"
        expect_error "cannot write to directory" --step-us 1 --frames 1 --dump 1 --png "$work/read-only"
        chmod 700 "$work/read-only"
    fi
}

# The lines of a fixed set of runs, in one file: the same on every run and in every build.
lines() {
    expected=$1
    {
        "$tool" --step-us 10000 --frames 3002 --dump 3002,1,1502 || echo "exit $?"
        "$tool" --us-file "$work/three.us" --frames 3 --dump 3 || echo "exit $?"
        "$tool" --us-file "$work/crlf.us" --frames 2 --dump 2 --png "$work/out/png" || echo "exit $?"
    } >"$work/lines" 2>"$work/stderr"
    if ! cmp -s "$work/lines" "$expected"; then
        fail "lines differ from $expected:"
        diff "$expected" "$work/lines"
    fi
    if [ -s "$work/stderr" ]; then
        fail "stderr: $(cat "$work/stderr")"
    fi
    # One PNG of 1920 x 1080: signature, then the IHDR width and height.
    png="$work/out/png/frame-2.png"
    header=$(od -A n -t x1 -N 24 "$png" 2>/dev/null | tr -d ' \n')
    if [ "$header" != "89504e470d0a1a0a0000000d494844520000078000000438" ]; then
        fail "no 1920x1080 PNG at $png (header $header)"
    fi
    if [ "$(ls "$work/out/png")" != "frame-2.png" ]; then
        fail "unexpected files: $(ls "$work/out/png")"
    fi
}

case $mode in
errors) errors ;;
lines) lines "$4" ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
