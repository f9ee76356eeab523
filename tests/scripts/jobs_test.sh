#!/bin/sh
# HOLBRIX_JOBS as the commands take it, with stand-ins for cmake and ctest that write down
# their arguments (nothing is built or tested, no display is made): scripts/test --quick
# builds and tests each of its seven presets with that many jobs, one for each processor when
# it is not set; a value that is not a whole number from 1 up is refused in one line with
# exit status 2 before anything runs; scripts/demo, scripts/web and scripts/video build with
# it too. The demo's build is quiet as scripts/web's is: its lines only when it fails.
#   jobs_test.sh SOURCE_DIR WORK_DIR
set -eu
ROOT=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/bin" "$WORK/root"
. "$(dirname "$0")/stand_ins.sh"
make_scratch_root "$ROOT" "$WORK/root"
# A build that prints lines on both outputs and ends with $STUB_BUILD_STATUS (its configuring
# works); a display that stays until it is ended, answering xdpyinfo only once it runs (were
# the script to end it earlier, it could miss the signal and stay its whole minute); every
# package installed.
stand_in "$WORK/bin" cmake '[ "$1" = --build ] || exit 0
echo "[100%] Built target holbrix"
echo "build line on stderr" >&2
exit ${STUB_BUILD_STATUS:-0}'
stand_in "$WORK/bin" ctest 'exit 0'
stand_in "$WORK/bin" Xvfb "touch '$WORK/bin/display-up'; exec sleep 60"
stand_in "$WORK/bin" xdpyinfo "rm '$WORK/bin/display-up' 2>/dev/null"
stand_in "$WORK/bin" dpkg-query "echo 'install ok installed'"
for program in apt-get sudo npm node; do
    stand_in "$WORK/bin" "$program" 'exit 1'
done
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run JOBS NAME ARGS...: scripts/NAME on the scratch checkout with HOLBRIX_JOBS=JOBS (unset
# when JOBS is "unset"); its output in $WORK/stdout and $WORK/stderr, the stand-ins' lines in
# $WORK/ran, its exit status in $code.
run() {
    value=$1
    name=$2
    shift 2
    rm -f "$WORK/bin/ran"
    if [ "$value" = unset ]; then
        set -- env -u HOLBRIX_JOBS "$ROOT/scripts/$name" "$@"
    else
        set -- env HOLBRIX_JOBS="$value" "$ROOT/scripts/$name" "$@"
    fi
    set +e
    env -u DISPLAY -u HOLBRIX_DEMO_EXE -u HOLBRIX_WEB_SITE -u HOLBRIX_RENDER_FRAMES HOLBRIX_ROOT="$WORK/root" \
        PATH="$WORK/bin:$PATH" timeout 60 "$@" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
    code=$?
    set -e
    touch "$WORK/bin/ran"
    cp "$WORK/bin/ran" "$WORK/ran"
}

# expect_jobs WHAT JOBS PROGRAM COUNT: $WORK/ran holds COUNT lines of PROGRAM (cmake --build
# or ctest), each with -j JOBS.
expect_jobs() {
    lines=$(grep -c "^$3 " "$WORK/ran" || true)
    with=$(grep "^$3 " "$WORK/ran" | grep -c -- " -j $2\( \|\$\)" || true)
    [ "$lines" -eq "$4" ] && [ "$with" -eq "$4" ] ||
        fail "$1: $with of $lines lines of $3 (not $4) with -j $2: $(grep "^$3 " "$WORK/ran" | head -n 2 | tr '\n' ' ')"
}

processors=$(nproc)
# Another count than the processors', so that it cannot pass by chance.
jobs=3
[ "$processors" -ne 3 ] || jobs=5

run "$jobs" test --quick
[ "$code" -eq 0 ] || fail "HOLBRIX_JOBS=$jobs scripts/test --quick: exit $code: $(tail -n 3 "$WORK/stdout" "$WORK/stderr")"
expect_jobs "HOLBRIX_JOBS=$jobs scripts/test --quick" "$jobs" "cmake --build" 7
expect_jobs "HOLBRIX_JOBS=$jobs scripts/test --quick" "$jobs" ctest 7
long=$(grep '^ctest ' "$WORK/ran" | grep -c -- '--label-exclude long' || true)
[ "$long" -eq 7 ] || fail "scripts/test --quick: $long of 7 ctest runs without the long tests"
echo "HOLBRIX_JOBS=$jobs scripts/test --quick: seven builds and seven ctest runs with -j $jobs"

run unset test
[ "$code" -eq 0 ] || fail "scripts/test without HOLBRIX_JOBS: exit $code: $(tail -n 3 "$WORK/stdout" "$WORK/stderr")"
expect_jobs "scripts/test without HOLBRIX_JOBS" "$processors" "cmake --build" 7
expect_jobs "scripts/test without HOLBRIX_JOBS" "$processors" ctest 7
echo "scripts/test without HOLBRIX_JOBS: -j $processors, the processors' count"

# Refused before anything runs, in one line naming the variable and the value.
for bad in 0 007 -1 1.5 abc ' 3' 10000; do
    run "$bad" test --quick
    if [ "$code" -ne 2 ] || [ -s "$WORK/ran" ] || [ -s "$WORK/stdout" ] || [ "$(wc -l <"$WORK/stderr")" -ne 1 ] ||
        ! grep -qF "scripts/test: HOLBRIX_JOBS takes a whole number of jobs from 1 to 9999, not '$bad'" "$WORK/stderr"; then
        fail "HOLBRIX_JOBS='$bad' scripts/test: exit $code, ran [$(head -n 1 "$WORK/ran")]: $(cat "$WORK/stdout" "$WORK/stderr")"
    fi
done
echo "HOLBRIX_JOBS 0, 007, -1, 1.5, abc, ' 3', 10000: refused in one line with exit status 2"

# The demo's build: with the jobs, and nothing of its lines when it works (the demo is then
# missing from the scratch build: one line and exit status 1).
run "$jobs" demo
expect_jobs "HOLBRIX_JOBS=$jobs scripts/demo" "$jobs" "cmake --build" 1
if [ "$code" -ne 1 ] || [ -s "$WORK/stdout" ] || [ "$(wc -l <"$WORK/stderr")" -ne 1 ] ||
    ! grep -q '^scripts/demo: no demo at ' "$WORK/stderr"; then
    fail "scripts/demo after a build that worked: exit $code, not its one line: $(cat "$WORK/stdout" "$WORK/stderr")"
fi
STUB_BUILD_STATUS=1 run "$jobs" demo
if [ "$code" -ne 1 ] || [ -s "$WORK/stdout" ] || ! grep -qx 'build line on stderr' "$WORK/stderr" ||
    ! grep -qxF '[100%] Built target holbrix' "$WORK/stderr" ||
    [ "$(tail -n 1 "$WORK/stderr")" != "scripts/demo: the build failed (see the messages above)" ]; then
    fail "scripts/demo after a failing build: exit $code, not its lines and then its own: $(cat "$WORK/stdout" "$WORK/stderr")"
fi
echo "scripts/demo: builds with -j $jobs, its lines shown only when the build fails"

run "$jobs" web --serve
expect_jobs "HOLBRIX_JOBS=$jobs scripts/web" "$jobs" "cmake --build" 1
[ "$code" -eq 1 ] && grep -q '^scripts/web: no page at ' "$WORK/stderr" ||
    fail "scripts/web --serve with no page built: exit $code: $(cat "$WORK/stdout" "$WORK/stderr")"
STUB_BUILD_STATUS=1 run "$jobs" video --frames 1 "$WORK/clip.mp4"
expect_jobs "HOLBRIX_JOBS=$jobs scripts/video" "$jobs" "cmake --build" 1
[ "$code" -ne 0 ] || fail "scripts/video after a failing build: exit 0"
echo "scripts/web and scripts/video: build with -j $jobs"

if [ $failures -ne 0 ]; then
    echo "jobs: $failures failure(s)"
    exit 1
fi
echo "jobs: all passed"
