#!/bin/sh
# Drives scripts/video from outside on clips of a few frames, with a stand-in encoder on PATH:
# what reaches the encoder, bad arguments, faults and interruption, the length of the run.
#   video_script.sh SOURCE_DIR TOOL WORKDIR
set -u
source_dir=$1
tool=$2
work=$3
failures=0
frame_size=8294400 # 1920 x 1080 colour words

rm -rf "$work"
mkdir -p "$work/bin" "$work/out"
: >"$work/not-a-dir"

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The stand-in encoder takes its input on stdin and its output file as the last argument;
# FAKE_ENCODER says what it does with them.
cat >"$work/bin/ffmpeg" <<'EOF'
#!/bin/sh
[ -z "${FAKE_ARGS:-}" ] || echo " $* " >"$FAKE_ARGS"
for output; do :; done
case $FAKE_ENCODER in
copy) exec cat >"$output" ;;
fail)
    head -c 100000 >/dev/null
    echo partial >"$output"
    echo "planted failure" >&2
    exit 1
    ;;
fail-at-end)
    cat >/dev/null
    echo partial >"$output"
    echo "planted failure at the end" >&2
    exit 1
    ;;
close) exit 0 ;;
hang)
    echo $$ >"$FAKE_ENCODER_PID"
    exec sleep 60
    ;;
esac
EOF
chmod +x "$work/bin/ffmpeg"

# The elapsed times of a run at 60 frames a second, from frame 1 to N.
sixty_fps_us() {
    k=1
    while [ $k -le "$1" ]; do
        echo $((k * 1000000 / 60 - (k - 1) * 1000000 / 60))
        k=$((k + 1))
    done
}

# run_video MODE ARGS...: runs the script with the stand-in encoder; sets status.
run_video() {
    encoder_mode=$1
    shift
    FAKE_ENCODER=$encoder_mode HOLBRIX_RENDER_FRAMES=${VIDEO_TOOL:-$tool} PATH="$work/bin:$PATH" \
        sh "$source_dir/scripts/video" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
    status=$?
}

# expect_refusal STATUS NEEDLE MODE ARGS...: the script must stop with STATUS and one line on
# stderr that contains NEEDLE, and leave the output folder as it was (holding only old.mp4).
expect_refusal() {
    expected=$1
    needle=$2
    shift 2
    echo "old video" >"$work/out/old.mp4"
    run_video "$@"
    if [ $status -ne "$expected" ]; then
        fail "exit $status, not $expected, for: $*"
    elif [ "$(wc -l <"$work/stderr")" -ne 1 ] || ! grep -q '^scripts/video: ' "$work/stderr" \
        || ! grep -qF -- "$needle" "$work/stderr"; then
        fail "stderr '$(cat "$work/stderr")' lacks '$needle' for: $*"
    elif [ "$(ls -A "$work/out")" != old.mp4 ] || [ "$(cat "$work/out/old.mp4")" != "old video" ]; then
        fail "the folder holds '$(ls -A "$work/out")' after: $*"
    fi
    rm -f "$work/out/old.mp4"
}

# What the encoder is handed: exactly the images whose digests the tool prints for the same
# elapsed times, in frame order, and nothing else.
encoder_input() {
    run_video copy --frames 3 "$work/out/clip.mp4"
    sixty_fps_us 3 >"$work/three.us"
    "$tool" --us-file "$work/three.us" --frames 3 --dump 1,2,3 | awk '{ print $NF }' >"$work/printed"
    (cd "$work/out" && split -b $frame_size -d clip.mp4 frame- && sha256sum frame-*) | awk '{ print $1 }' >"$work/written"
    if [ $status -ne 0 ] || [ -s "$work/stderr" ]; then
        fail "a clip of 3 frames: exit $status, stderr $(cat "$work/stderr")"
    elif [ "$(wc -c <"$work/out/clip.mp4")" -ne $((3 * frame_size)) ] || [ "$(wc -l <"$work/printed")" -ne 3 ] \
        || ! cmp -s "$work/printed" "$work/written"; then
        fail "the encoder was not handed the tool's images ($(wc -c <"$work/out/clip.mp4") bytes):"
        diff "$work/printed" "$work/written"
    fi
    rm -f "$work/out/frame-"*
    if [ "$(ls -A "$work/out")" != clip.mp4 ]; then
        fail "left beside the clip: $(ls -A "$work/out")"
    fi
    rm -f "$work/out/clip.mp4"
}

# A saved run (the page's history: a comment line, then a count a frame): the encoder is handed
# the tool's images of that run's every frame, or of its first N, at the run's own rate.
saved_run() {
    printf '# holbrix 1.0.0 0123abc: a saved run\n20000\n10000\n30000\n' >"$work/saved.us"
    printf '20000\n10000\n30000\n' >"$work/plain.us"
    "$tool" --us-file "$work/plain.us" --frames 3 --dump 1,2,3 | awk '{ print $NF }' >"$work/printed"
    for frames in 3 2; do
        if [ $frames -eq 3 ]; then
            FAKE_ARGS="$work/args" run_video copy --us-file "$work/saved.us" "$work/out/run.mp4"
        else
            FAKE_ARGS="$work/args" run_video copy --us-file "$work/saved.us" --frames 2 "$work/out/run.mp4"
        fi
        (cd "$work/out" && split -b $frame_size -d run.mp4 frame- && sha256sum frame-*) | awk '{ print $1 }' >"$work/written"
        rate=$(sed -n 's/.* -r \([0-9/]*\) .*/\1/p' "$work/args")
        if [ $frames -eq 3 ]; then wanted_rate=3000000/60000; else wanted_rate=2000000/30000; fi
        if [ $status -ne 0 ] || [ -s "$work/stderr" ] || ! head -n $frames "$work/printed" | cmp -s - "$work/written" \
            || [ "$rate" != "$wanted_rate" ]; then
            fail "a saved run's $frames frames: exit $status, rate '$rate', stderr $(cat "$work/stderr"), digests:"
            head -n $frames "$work/printed" | diff - "$work/written"
        fi
        rm -f "$work/out/"*
    done
    expect_refusal 2 usage copy --us-file "$work/saved.us" --frames 4 "$work/out/clip.mp4"
    expect_refusal 2 usage copy --us-file
    expect_refusal 2 usage copy --preview --us-file "$work/saved.us" "$work/out/a.gif"
    expect_refusal 1 "cannot read the run" copy --us-file "$work/missing.us" "$work/out/clip.mp4"
    printf '# a saved run\n20000\nnot a count\n' >"$work/bad.us"
    expect_refusal 1 "line 3 is not a count" copy --us-file "$work/bad.us" "$work/out/clip.mp4"
}

refusals() {
    expect_refusal 2 "--frames takes a count of frames from 1 up, not '0'" copy --frames 0 "$work/out/clip.mp4"
    expect_refusal 2 "not '3x'" copy --frames 3x "$work/out/clip.mp4"
    expect_refusal 2 "--frames needs a count" copy --frames
    expect_refusal 2 "no option '--bogus' (usage: " copy --bogus "$work/out/clip.mp4"
    expect_refusal 2 "one video at most" copy "$work/out/a.mp4" "$work/out/b.mp4"
    expect_refusal 2 "--frames and --preview exclude each other" copy --preview --frames 3 "$work/out/a.gif"
    expect_refusal 1 "cannot make the folder" copy --frames 3 "$work/not-a-dir/clip.mp4"
    expect_refusal 1 "is a folder" copy --frames 3 "$work/out"
    # A folder that is there but takes no new file, whoever runs the test: one below /proc.
    expect_refusal 1 "cannot write to the folder '/proc/self'" copy --frames 3 /proc/self/clip.mp4
    if [ "$(id -u)" -ne 0 ]; then
        mkdir "$work/read-only" && chmod 500 "$work/read-only"
        expect_refusal 1 "cannot write to the folder" copy --frames 3 "$work/read-only/clip.mp4"
        chmod 700 "$work/read-only"
    fi
    # An earlier video stays as it was when a new one fails.
    expect_refusal 1 "the encoder failed (status 1): planted failure" fail --frames 3 "$work/out/old.mp4"
    expect_refusal 1 "the encoder failed (status 1): planted failure at the end" fail-at-end --frames 3 "$work/out/old.mp4"
    expect_refusal 1 "the encoder stopped before it had taken every frame" close --frames 3 "$work/out/clip.mp4"
    # A tool that fails before it opens the pipe leaves the encoder waiting for it: ended too.
    printf '#!/bin/sh\necho "render-frames: planted fault" >&2\nexit 1\n' >"$work/bin/failing-tool"
    chmod +x "$work/bin/failing-tool"
    VIDEO_TOOL="$work/bin/failing-tool" \
        expect_refusal 1 "the frame tool failed (status 1): planted fault" copy --frames 3 "$work/out/clip.mp4"
}

# Interrupted while the encoder is running: within 10 s the script ends with 143, the encoder
# with it, and nothing is left.
interruption() {
    (
        FAKE_ENCODER=hang FAKE_ENCODER_PID="$work/encoder.pid" HOLBRIX_RENDER_FRAMES=$tool PATH="$work/bin:$PATH" \
            sh -c 'echo $$ >"$0"; exec sh "$@"' "$work/script.pid" "$source_dir/scripts/video" --frames 3 \
            "$work/out/clip.mp4" >/dev/null 2>&1 </dev/null
        echo $? >"$work/script.status"
    ) &
    runner=$!
    tries=0
    while [ ! -s "$work/encoder.pid" ] && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    script=$(cat "$work/script.pid")
    encoder=$(cat "$work/encoder.pid" 2>/dev/null)
    kill -TERM "$script"
    tries=0
    while [ ! -s "$work/script.status" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ -z "$encoder" ]; then
        fail "the encoder did not start within 30 s"
    elif [ ! -s "$work/script.status" ]; then
        fail "the script still runs 10 s after it was ended"
    elif kill -0 "$encoder" 2>/dev/null; then
        fail "the encoder still runs after the script has ended"
    elif [ "$(cat "$work/script.status")" != 143 ] || [ -n "$(ls -A "$work/out")" ]; then
        fail "interrupted: exit $(cat "$work/script.status"), left '$(ls -A "$work/out")'"
    fi
    for pid in $script $encoder; do
        kill "$pid" 2>/dev/null
    done
    wait $runner
}

# The script's run is as long as the demo's: the last frame is the first past 50 s (3276800),
# and a frame more is refused. The encoder stops at once: the count is all that is wanted.
run_length() {
    run_video close "$work/out/clip.mp4"
    frames=$(sed -n 's/^scripts\/video: \([0-9][0-9]*\) frames into .*/\1/p' "$work/stdout")
    if [ -z "$frames" ]; then
        fail "the whole run: no count of frames in '$(cat "$work/stdout")'"
        return
    fi
    sixty_fps_us "$frames" >"$work/run.us"
    clocks=$("$tool" --us-file "$work/run.us" --frames "$frames" --dump $((frames - 1)),"$frames" | awk '{ print $4 }')
    before=$(echo "$clocks" | head -n 1)
    last=$(echo "$clocks" | tail -n 1)
    if [ -z "$before" ] || [ "$before" -gt 3276800 ] || [ "$last" -le 3276800 ]; then
        fail "a run of $frames frames ends at clocks '$before' and '$last'"
    fi
    expect_refusal 2 "at most the run's $frames frames" copy --frames $((frames + 1)) "$work/out/clip.mp4"
}

encoder_input
saved_run
refusals
interruption
run_length

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
