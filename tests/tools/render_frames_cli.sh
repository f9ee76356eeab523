#!/bin/sh
# Drives render-frames from outside.
#   render_frames_cli.sh errors TOOL WORKDIR README
#                              bad input: one line, exit 2, nothing written; the README's usage line
#   render_frames_cli.sh lines TOOL WORKDIR EXPECTED
#                              the printed lines, byte for byte, and the PNGs
#   render_frames_cli.sh raw TOOL WORKDIR
#                              the raw images are the bytes of the printed digests; write faults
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
printf '10000\n20000 \n' > "$work/trailing-space.us"
printf '10000\t\n' > "$work/trailing-tab.us"
printf '10000 \r\n' > "$work/space-before-cr.us"
# A saved run: its first line a comment naming the build; a comment anywhere else is refused.
printf '# holbrix 1.0.0 0123abc\n10000\n20000\n30000\n' > "$work/commented.us"
printf '# holbrix 1.0.0 0123abc\r\n10000\r\n20000\r\n' > "$work/commented-crlf.us"
printf '10000\n# late comment\n' > "$work/late-comment.us"
printf '#\n#\n10000\n' > "$work/two-comments.us"
printf ' # indented\n10000\n' > "$work/indented-comment.us"
: > "$work/not-a-dir"

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect_error NEEDLE ARGS...: the tool must refuse with status 2 and one line on stderr that
# contains NEEDLE, print nothing on stdout and leave the output directory empty.
expect_error() {
    needle=$1
    shift
    "$tool" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    lines=$(wc -l <"$work/stderr")
    if [ $status -ne 2 ]; then
        fail "exit $status, not 2, for: $*"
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
    readme=$1
    expect_error "usage"
    # The README shows the usage line the tool prints, word for word.
    "$tool" 2>"$work/stderr"
    usage=$(sed -n 's/^render-frames: usage: //p' "$work/stderr")
    if [ -z "$usage" ] || ! grep -qxF "    $usage" "$readme"; then
        fail "the README lacks the usage line '$usage'"
    fi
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
    expect_error "--quit-frame draws nothing" --step-us 1 --frames 1 --dump 1 --quit-frame
    expect_error "--quit-frame draws nothing" --step-us 1 --frames 1 --quit-frame --png "$work/out"
    expect_error "more than once" --step-us 1 --frames 1 --quit-frame --quit-frame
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
    expect_error "line 2 is not a count of microseconds: '20000 '" --us-file "$work/trailing-space.us" --frames 1 --dump 1
    expect_error "line 1 " --us-file "$work/trailing-tab.us" --frames 1 --dump 1
    expect_error "line 1 " --us-file "$work/space-before-cr.us" --frames 1 --dump 1
    expect_error "has 3 counts" --us-file "$work/three.us" --frames 4 --dump 1
    expect_error "has 3 counts" --us-file "$work/commented.us" --frames 4 --dump 1
    expect_error "line 2 is not a count of microseconds: '# late comment'" --us-file "$work/late-comment.us" --frames 1 --dump 1
    expect_error "line 2 " --us-file "$work/two-comments.us" --frames 1 --dump 1
    expect_error "line 1 " --us-file "$work/indented-comment.us" --frames 1 --dump 1
    expect_error "not a directory" --step-us 1 --frames 1 --dump 1 --png "$work/not-a-dir"
    expect_error "cannot write to directory" --step-us 1 --frames 1 --dump 1 --png "$work/no/such/dir"
    # Folders that cannot be written, whoever runs the test (root may write anywhere else): a
    # file where a folder is expected, and a folder to be made below /proc.
    expect_error "cannot write to directory '$work/not-a-dir/png': Not a directory" \
        --step-us 1 --frames 1 --dump 1 --png "$work/not-a-dir/png"
    expect_error "cannot write to directory '/proc/holbrix-frames'" --step-us 1 --frames 1 --dump 1 \
        --png /proc/holbrix-frames
    expect_error "needs a directory" --step-us 1 --frames 1 --dump 1 --png ""
    # Everything is checked before the PNG directory is made.
    expect_error "beyond" --step-us 1 --frames 1 --dump 2 --png "$work/out/new"
    expect_error "needs a file" --step-us 1 --frames 1 --dump 1 --raw ""
    expect_error "needs a value" --step-us 1 --frames 1 --dump 1 --raw
    expect_error "more than once" --step-us 1 --frames 1 --dump 1 --raw "$work/out/a" --raw "$work/out/b"
    expect_error "more than once" --step-us 1 --frames 1 --dump 1 --no-lines --no-lines
    expect_error "more than once" --step-us 1 --frames 1 --dump 1 --progress --progress
    expect_error "unknown option '1'" --step-us 1 --frames 1 --dump 1 --no-lines 1
    expect_error "needs --no-lines" --step-us 1 --frames 1 --dump 1 --raw -
    expect_error "cannot write raw output" --step-us 1 --frames 1 --dump 1 --raw "$work/out"
    expect_error "cannot write raw output" --step-us 1 --frames 1 --dump 1 --raw "$work/out/no/such/file"
    expect_error "cannot write raw output '$work/not-a-dir/raw'" --step-us 1 --frames 1 --dump 1 --raw "$work/not-a-dir/raw"
    expect_error "cannot write raw output '/proc/holbrix.raw'" --step-us 1 --frames 1 --dump 1 --raw /proc/holbrix.raw
    # Neither output is made while the other one is refused.
    expect_error "cannot write raw output" --step-us 1 --frames 1 --dump 1 --raw "$work/out/no/file" --png "$work/out/new"
    expect_error "not a directory" --step-us 1 --frames 1 --dump 1 --raw "$work/out/raw" --png "$work/not-a-dir"
    expect_error "beyond" --step-us 1 --frames 1 --dump 2 --raw "$work/out/raw"
    # Raw images are not written to a terminal (script(1) gives the tool one).
    script -qec "\"$tool\" --step-us 1 --frames 1 --dump 1 --no-lines --raw -" /dev/null >"$work/terminal" 2>&1
    status=$?
    if [ $status -ne 2 ] || ! grep -q "not write images to a terminal" "$work/terminal"; then
        fail "raw images to a terminal: exit $status, $(cat "$work/terminal")"
    fi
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
    # A first comment line changes nothing: the same lines as without it.
    {
        "$tool" --us-file "$work/commented.us" --frames 3 --dump 3 || echo "exit $?"
        "$tool" --us-file "$work/commented-crlf.us" --frames 2 --dump 2 || echo "exit $?"
    } >"$work/commented-lines" 2>"$work/stderr"
    if ! sed -n '4,5p' "$expected" | cmp -s - "$work/commented-lines" || [ -s "$work/stderr" ]; then
        fail "a commented us-file's lines differ from the plain file's: $(cat "$work/commented-lines" "$work/stderr")"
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

# expect_fault NEEDLE: after a run that has met a write fault, status 1 and one line on stderr
# (after the progress line, if any) that contains NEEDLE.
expect_fault() {
    status=$(cat "$work/status")
    message=$(tr '\r' '\n' <"$work/stderr" | grep -v '^render-frames: frame ')
    if [ "$status" != 1 ]; then
        fail "exit $status, not 1, for a fault: $1"
    elif [ "$(echo "$message" | wc -l)" -ne 1 ] || ! echo "$message" | grep -q "^render-frames: .*$1"; then
        fail "message '$message' lacks '$1'"
    fi
}

# Three frames of a run at 60 frames a second, frame 2 not listed.
raw() {
    frame_size=8294400 # 1920 x 1080 colour words
    printf '16666\n16667\n16667\n16666\n' >"$work/four.us"
    set -- --us-file "$work/four.us" --frames 4 --dump 4,1,3
    "$tool" "$@" --raw "$work/out/lines.raw" >"$work/lines" 2>"$work/stderr"
    status=$?
    if [ $status -ne 0 ] || [ -s "$work/stderr" ] || [ "$(wc -l <"$work/lines")" -ne 3 ]; then
        fail "lines and raw: exit $status, $(wc -l <"$work/lines") lines, stderr $(cat "$work/stderr")"
    fi
    # Each frame's bytes hash to its line's output digest, in frame order.
    (cd "$work/out" && split -b $frame_size -d lines.raw frame-)
    awk '{ print $NF }' "$work/lines" >"$work/printed"
    (cd "$work/out" && sha256sum frame-*) | awk '{ print $1 }' >"$work/written"
    if [ "$(wc -c <"$work/out/lines.raw")" -ne $((3 * frame_size)) ] || ! cmp -s "$work/printed" "$work/written"; then
        fail "raw images are not the printed ones: $(wc -c <"$work/out/lines.raw") bytes, digests:"
        diff "$work/printed" "$work/written"
    fi
    # Without lines, to standard output: the same bytes, and nothing else.
    "$tool" "$@" --no-lines --raw - >"$work/out/stdout.raw" 2>"$work/stderr"
    status=$?
    if [ $status -ne 0 ] || [ -s "$work/stderr" ] || ! cmp -s "$work/out/lines.raw" "$work/out/stdout.raw"; then
        fail "raw to standard output: exit $status, stderr $(cat "$work/stderr")"
    fi
    # Progress: one line rewritten per frame, ended by a newline; nothing on stdout.
    "$tool" "$@" --no-lines --progress --raw "$work/out/progress.raw" >"$work/stdout" 2>"$work/stderr"
    status=$?
    last=$(tr '\r' '\n' <"$work/stderr" | grep . | tail -n 1)
    if [ $status -ne 0 ] || [ -s "$work/stdout" ] || [ "$(wc -l <"$work/stderr")" -ne 1 ] \
        || [ "$(tail -c 1 "$work/stderr" | od -A n -t x1 | tr -d ' ')" != 0a ] \
        || ! echo "$last" | grep -q '^render-frames: frame 3 of 3, 0:0[0-9] left *$' \
        || ! cmp -s "$work/out/lines.raw" "$work/out/progress.raw"; then
        fail "progress: exit $status, last '$last', stdout $(wc -c <"$work/stdout") bytes"
    fi

    # One frame over the three-frame file: the file is emptied first. Frame 3 is the second
    # of the first run's images (frame-01).
    "$tool" --us-file "$work/four.us" --frames 3 --dump 3 --no-lines --raw "$work/out/lines.raw" \
        --png "$work/out/png" >"$work/stdout" 2>"$work/stderr"
    status=$?
    if [ $status -ne 0 ] || [ -s "$work/stderr" ] || ! cmp -s "$work/out/lines.raw" "$work/out/frame-01"; then
        fail "one frame over an older raw file: exit $status, $(wc -c <"$work/out/lines.raw") bytes, stderr $(cat "$work/stderr")"
    fi
    # The PNG shows the raw image's pixels: red, green and blue of each colour word, in order.
    if ! convert "$work/out/png/frame-3.png" -depth 8 "rgb:$work/png.rgb" 2>"$work/stderr" \
        || ! convert -size 1920x1080 -depth 8 "bgra:$work/out/frame-01" -alpha off -depth 8 "rgb:$work/raw.rgb" 2>>"$work/stderr"; then
        fail "the PNG or the raw image could not be read: $(cat "$work/stderr")"
    elif [ "$(wc -c <"$work/png.rgb")" -ne $((1920 * 1080 * 3)) ] || ! cmp -s "$work/png.rgb" "$work/raw.rgb"; then
        fail "the PNG's pixels are not the raw image's: $(cmp "$work/png.rgb" "$work/raw.rgb" 2>&1)"
    fi

    # Write faults: a full device, and readers that go away early (after the first line).
    set -- --us-file "$work/four.us" --frames 2 --dump 1,2
    { "$tool" "$@" --no-lines --raw /dev/full; echo $? >"$work/status"; } 2>"$work/stderr"
    expect_fault "cannot write raw output '/dev/full': No space left on device"
    # A PNG that cannot be made in a folder that can: a folder is in the way of its file.
    mkdir -p "$work/out/blocked/frame-1.png"
    { "$tool" "$@" --no-lines --png "$work/out/blocked"; echo $? >"$work/status"; } 2>"$work/stderr"
    expect_fault "cannot write '$work/out/blocked/frame-1.png'"
    { "$tool" "$@" --no-lines --progress --raw -; echo $? >"$work/status"; } 2>"$work/stderr" | head -c 1000 >/dev/null
    expect_fault "cannot write raw output '-': Broken pipe"
    { "$tool" "$@"; echo $? >"$work/status"; } 2>"$work/stderr" | head -c 10 >/dev/null
    expect_fault "cannot write the lines: Broken pipe"
}

case $mode in
errors) errors "$4" ;;
lines) lines "$4" ;;
raw) raw ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
