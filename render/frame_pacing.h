// How often the demo draws: the application's states, their frame intervals, and the rule
// that turns the time since the last frame into the time still to wait. The Windows
// application paces its window by them and the web module answers the page by them.
#pragma once

#include "core/elapsed_time.h"

#include <stdint.h>

// The application's states. ACTIVE, BACKGROUND and SUSPENDED are the run's states that pace
// frames, which the page shares: with the focus (the active window, the focused page),
// visible without it, and minimised or hidden.
enum AppState : int32_t {
    APP_STATE_STARTING = 0,
    APP_STATE_ACTIVE = 1,
    APP_STATE_BACKGROUND = 2,
    APP_STATE_SUSPENDED = 3,
    APP_STATE_QUITTING = 4,
};

// With the focus, at most one frame this often.
constexpr int64_t FRAME_INTERVAL_FOCUSED_MS = 10;
// Visible without the focus.
constexpr int64_t FRAME_INTERVAL_UNFOCUSED_MS = 250;
// Starting and suspended: the application only looks again this often.
constexpr int64_t FRAME_INTERVAL_IDLE_MS = 1000;

// Frame interval of each state but APP_STATE_QUITTING, which never looks one up.
constexpr int64_t FRAME_INTERVAL_MS[4] = {FRAME_INTERVAL_IDLE_MS, FRAME_INTERVAL_FOCUSED_MS, FRAME_INTERVAL_UNFOCUSED_MS,
                                          FRAME_INTERVAL_IDLE_MS};

// Whole milliseconds still to wait in `state` (any but APP_STATE_QUITTING), `elapsedMicroseconds`
// after the last frame; 0 when its interval has passed. The elapsed time counts in whole
// milliseconds, so 9,999 us with the focus still waits 1 ms, and an interval equal to the
// elapsed time waits none.
constexpr int64_t FrameWaitMilliseconds(AppState state, uint64_t elapsedMicroseconds)
{
    int64_t elapsedMs = static_cast<int64_t>(ElapsedMilliseconds(elapsedMicroseconds));
    int64_t interval = FRAME_INTERVAL_MS[state];
    return interval > elapsedMs ? interval - elapsedMs : 0;
}
