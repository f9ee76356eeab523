#!/bin/sh
# The demo on a desktop: under openbox on a screen of its own, with another X client to take
# the focus. Checks the window as the window manager shows it, the frame pacing of each state
# by the demo's processor time and its picture, the ways it ends, and two other screen sizes.
. "$(dirname "$0")/demo_lib.sh"
. "$(dirname "$0")/desktop_lib.sh"

test_started=$(now_ms)
make_prefix
start_screen 1920x1080
start_clock

# The window under the window manager, and a focus given away and back.
start_demo_on_screen
geometry=$(window_geometry)
extents=$(window_property _NET_FRAME_EXTENTS)
state=$(window_property _NET_WM_STATE)
echo "window $geometry, frame extents $extents, state $state"
[ "$geometry" = "1920x1080+0+0" ] || fail "window at $geometry"
[ "$extents" = "0, 0, 0, 0" ] || fail "frame extents $extents"
[ "$state" = "_NET_WM_STATE_FULLSCREEN" ] || fail "window state $state"
line=$(probe find 10000) || fail "the probe does not find the window: $line"
echo "$line"
[ "$line" = "$WINDOW_LINE" ] || fail "window seen as: '$line'"

wait_until_age 2000
measure_cpu active 3000
picture_moves active

xdotool windowfocus --sync "$CLOCK_WINDOW" || fail "could not focus the clock"
wait_for 5000 "the focus on the clock" has_focus "$CLOCK_WINDOW"
echo "focus on the clock: state $(window_property _NET_WM_STATE)"
sleep 0.5
measure_cpu background 3000
picture_moves background
ratio_below "$cpu_background" "$cpu_active" 5 || fail "background uses $cpu_background processors, active $cpu_active"

wmctrl -i -a "$DEMO_WINDOW" || fail "could not activate the demo"
wait_for 5000 "the focus back on the demo" has_focus "$DEMO_WINDOW"
sleep 0.5
measure_cpu active_again 3000
picture_moves active_again
ratio_below "$cpu_background" "$cpu_active_again" 5 || fail "active again uses only $cpu_active_again processors"
end_demo escape

# Minimised by Windows' own calls, restored, and iconified by the window manager.
start_demo_on_screen
wait_until_age 2000
measure_cpu active 3000
probe show minimize >/dev/null || fail "could not minimise"
wait_for 5000 "the window iconic" has_wm_state Iconic
minimised_at=$(demo_age)
sleep 0.5
measure_cpu minimised 3000
picture_still minimised
ratio_below "$cpu_minimised" "$cpu_active" 40 || fail "minimised uses $cpu_minimised processors, active $cpu_active"

probe show restore >/dev/null || fail "could not restore"
wait_for 5000 "the window restored" demo_window_seen
# The demo clock stands still while minimised and starts with the first frame, within about
# a second of the launch: it is behind the demo's age by this and that second.
frozen=$(( $(demo_age) - minimised_at ))
sleep 0.5
measure_cpu restored 3000
picture_moves restored
ratio_below "$cpu_minimised" "$cpu_restored" 40 || fail "restored uses only $cpu_restored processors"

# Wine minimises only windows with a minimise box, so iconified by the window manager the
# popup is unmapped but goes on at background pacing: its demo clock passes the change of
# terrain at 15 s meanwhile.
xdotool windowminimize --sync "$DEMO_WINDOW" || fail "could not iconify"
wait_for 5000 "the window iconic" has_wm_state Iconic
echo "iconified: state $(window_property _NET_WM_STATE)"
sleep 0.5
measure_cpu iconified 3000
ratio_below "$cpu_iconified" "$cpu_active" 5 || fail "iconified uses $cpu_iconified processors, active $cpu_active"
is_greater "$cpu_iconified" "$cpu_minimised" || fail "iconified uses no more than minimised: $cpu_iconified"
wait_until_age $(( 18000 + frozen + 1000 ))
wmctrl -i -a "$DEMO_WINDOW" || fail "could not bring the demo back"
wait_for 5000 "the window mapped again" demo_window_seen
wait_for 5000 "the focus back on the demo" has_focus "$DEMO_WINDOW"
sleep 0.5
window_shot iconified_after
expect_terrain iconified_after
blueless=$(blueless_terrain_fraction iconified_after)
echo "iconified_after: blueless fraction $blueless (the first terrain has none)"
is_greater 0.99 "$blueless" || fail "the terrain did not change while iconified"
end_demo close

start_demo_on_screen
wait_until_age 1500
end_demo user
stop_screen

# Other screen sizes, each with a server of its own.
for size in 1366x768 2560x1440; do
    start_screen "$size"
    start_demo_on_screen
    wait_until_age 2000
    line=$(probe find 10000) || fail "$size: the probe does not find the window: $line"
    echo "$size: window $(window_geometry), frame extents $(window_property _NET_FRAME_EXTENTS)," \
        "state $(window_property _NET_WM_STATE); $line"
    picture_moves "$size"
    expect_terrain "$size-b"
    end_demo escape
    stop_screen
done
echo "the desktop test took $(( $(now_ms) - test_started )) ms"
