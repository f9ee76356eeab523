# Shared by the desktop test: an X screen of the test's own with the openbox window manager,
# a Wine prefix and server of its own, and the demo's processor time read from /proc.
# Sourced after demo_lib.sh; whatever it starts ends with the script. Every wait is bounded.

# The scripts' own Wine prefix handling (scripts/common.sh, sourced by demo_lib.sh), for
# this test's prefix.
WINE_SERVER=$HOLBRIX_WINE_SERVER
# A prefix of its own next to the shared one: a screen size sticks to a live Wine server, so
# each screen gets a fresh server here and the shared server and its desktop stay untouched.
export WINEPREFIX="${WINEPREFIX:-$WORK/shared}-desktop"
XVFB_PID=""
OPENBOX_PID=""
CLOCK_PID=""
TICKS_PER_SECOND=$(getconf CLK_TCK)

# Ends what runs on the screen: the demo, the Wine server with every process of the prefix,
# the clock, openbox and Xvfb.
stop_screen() {
    if [ -n "$DEMO_PID" ] && kill -0 "$DEMO_PID" 2>/dev/null; then
        kill -9 "$DEMO_PID" 2>/dev/null || true
    fi
    DEMO_PID=""
    timeout 30 "$WINE_SERVER" -k </dev/null >/dev/null 2>&1 || true
    for pid in $CLOCK_PID $OPENBOX_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    CLOCK_PID=""
    OPENBOX_PID=""
    XVFB_PID=""
}

desktop_cleanup() {
    stop_screen
    cleanup
}
trap desktop_cleanup EXIT
trap 'desktop_cleanup; exit 1' INT TERM

# Makes the prefix, or brings it up to date, without a display and before any clock of the
# test starts: Wine shows a configuration dialog meanwhile.
make_prefix() {
    (unset DISPLAY; prepare_wine_prefix "$WORK/prefix.log") ||
        fail "could not make the prefix $WINEPREFIX: $(tail -n 3 "$WORK/prefix.log")"
}

# wait_for TIMEOUT_MS WHAT COMMAND...: polls until COMMAND succeeds.
wait_for() {
    limit=$1
    what=$2
    shift 2
    deadline=$(( $(now_ms) + limit ))
    until "$@"; do
        [ "$(now_ms)" -le "$deadline" ] || fail "$what not within $limit ms"
        sleep 0.05
    done
}

openbox_runs() {
    wmctrl -m 2>/dev/null | grep -q '^Name: Openbox$'
}

# start_screen WIDTHxHEIGHT: Xvfb on a display number it picks itself, openbox managing it,
# and a fresh Wine server whose desktop is this screen.
start_screen() {
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
    XVFB_PID=$!
    wait_for 10000 "Xvfb" test -s "$WORK/display"
    export DISPLAY=":$(cat "$WORK/display")"
    openbox >"$WORK/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    wait_for 10000 "openbox" openbox_runs
    # A server left behind by a run that was killed outright ends 30 s after its last
    # process, and any still running for the prefix is ended first.
    timeout 30 "$WINE_SERVER" -k </dev/null >/dev/null 2>&1 || true
    timeout 60 "$WINE_SERVER" -p30 </dev/null >/dev/null 2>&1 || fail "no Wine server"
    timeout 60 "$WINE" wineboot.exe </dev/null >/dev/null 2>&1 || fail "Wine did not start"
    echo "screen $1 on $DISPLAY under openbox"
}

# Another X client to give the focus to: sets CLOCK_WINDOW.
start_clock() {
    xclock -geometry 200x200+100+100 >/dev/null 2>&1 &
    CLOCK_PID=$!
    wait_for 10000 "the clock's window" clock_window_seen
}

clock_window_seen() {
    CLOCK_WINDOW=$(xdotool search --class XClock 2>/dev/null | head -n 1)
    [ -n "$CLOCK_WINDOW" ]
}

demo_window_seen() {
    DEMO_WINDOW=$(xdotool search --name "^$window_title\$" 2>/dev/null | head -n 1)
    [ -n "$DEMO_WINDOW" ] && xwininfo -id "$DEMO_WINDOW" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# The process running the demo: the one whose comm is holbrix.exe, the launcher itself once
# it has become the program, or else its child.
demo_process_seen() {
    for pid in "$DEMO_PID" $(ps -o pid= --ppid "$DEMO_PID" 2>/dev/null); do
        if [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = holbrix.exe ]; then
            DEMO_PROCESS=$pid
            return 0
        fi
    done
    return 1
}

# Starts the demo and waits for its mapped X window (DEMO_WINDOW) and its process (DEMO_PROCESS).
start_demo_on_screen() {
    start_demo
    wait_for 30000 "the window of the running demo" demo_window_seen_or_ended
    wait_for 10000 "the demo's process" demo_process_seen
}

# For wait_for: the demo's window seen; a demo that ended before it fails at once, with its
# exit code, where a demo that runs on without a window is left to the wait's bound.
demo_window_seen_or_ended() {
    demo_window_seen && return 0
    kill -0 "$DEMO_PID" 2>/dev/null && return 1
    wait_exit 0
    fail "the demo ended with exit code $DEMO_CODE after $DEMO_ENDED ms, before its window was seen"
}

# Prints the demo window's geometry as the X server has it (WIDTHxHEIGHT+X+Y).
window_geometry() {
    xwininfo -id "$DEMO_WINDOW" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { printf "%sx%s+%s+%s\n", w, h, x, y }'
}

# Prints one property of the demo's window as xprop shows it after the " = ", or "(none)".
window_property() {
    value=$(xprop -id "$DEMO_WINDOW" "$1" | sed -n '1s/^[^=]* = //p')
    echo "${value:-(none)}"
}

# WM_STATE as Normal, Iconic or Withdrawn.
window_manager_state() {
    xprop -id "$DEMO_WINDOW" WM_STATE | sed -n 's/.*window state: *//p'
}

# has_wm_state STATE: for wait_for.
has_wm_state() {
    [ "$(window_manager_state)" = "$1" ]
}

# has_focus WINDOW: the X input focus is on WINDOW.
has_focus() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(printf '%d' "$1")" ]
}

# User plus system time of the demo's process in clock ticks (fields 14 and 15 of stat,
# counted after the parenthesised name).
cpu_ticks() {
    stat=$(cat "/proc/$DEMO_PROCESS/stat") || return 1
    echo "$stat" | sed 's/^.*) //' | awk '{ print $12 + $13 }'
}

# measure_cpu NAME MILLISECONDS: the demo's processor use over that time, in processors;
# sets cpu_NAME and prints the figure.
measure_cpu() {
    first=$(cpu_ticks) || fail "$1: the demo's process is gone"
    begun=$(now_ms)
    sleep "$(awk -v ms="$2" 'BEGIN { print ms / 1000 }')"
    last=$(cpu_ticks) || fail "$1: the demo's process is gone"
    took=$(( $(now_ms) - begun ))
    used=$(awk -v t=$((last - first)) -v hz="$TICKS_PER_SECOND" -v ms="$took" 'BEGIN { printf "%.3f", t / hz / (ms / 1000) }')
    eval "cpu_$1=$used"
    echo "$1: $used processors ($((last - first)) ticks over $took ms)"
}

# The demo's window as $WORK/NAME.png, for the image figures of demo_lib.sh.
window_shot() {
    xwd -id "$DEMO_WINDOW" -silent | convert xwd:- "$WORK/$1.png" || fail "screenshot $1"
}

# picture_moves NAME: two shots of the window 1 s apart differ in many pixels.
picture_moves() {
    window_shot "$1-a"
    sleep 1
    window_shot "$1-b"
    changed=$(changed_pixels "$1-a" "$1-b")
    echo "$1: $changed of 20736 pixels changed in 1 s"
    is_greater "$changed" 1000 || fail "$1: the picture does not move"
}

# picture_still NAME: two shots of the whole screen 1 s apart are nearly the same (the
# clock's hands may move).
picture_still() {
    shot "$1-a" >/dev/null
    sleep 1
    shot "$1-b" >/dev/null
    changed=$(changed_pixels "$1-a" "$1-b")
    echo "$1: $changed of 20736 pixels of the screen changed in 1 s"
    is_greater 200 "$changed" || fail "$1: the screen changes"
}

# ratio_below A B DIVISOR: A < B / DIVISOR as decimals.
ratio_below() {
    is_greater "$(awk -v b="$2" -v d="$3" 'BEGIN { print b / d }')" "$1"
}

# end_demo HOW: ends the demo by Escape, WM_CLOSE or WM_USER and checks it exits with 0.
end_demo() {
    asked=$(demo_age)
    case $1 in
    escape) xdotool key Escape || fail "could not press Escape" ;;
    close | user) probe post "$1" >/dev/null || fail "could not post $1" ;;
    esac
    wait_exit "$EXIT_TIMEOUT_MS"
    echo "$1: exit code $DEMO_CODE, $(( DEMO_ENDED - asked )) ms after it was asked"
    [ "$DEMO_CODE" -eq 0 ] || fail "$1: exit code $DEMO_CODE"
}
