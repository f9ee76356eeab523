// How often the demo draws: the frame intervals the Windows application and the web page pace by.
#pragma once

#include <stdint.h>

// With the focus (the active window, the focused page), at most one frame this often.
constexpr int64_t FRAME_INTERVAL_FOCUSED_MS = 10;
// Visible without the focus (a background window, an unfocused page).
constexpr int64_t FRAME_INTERVAL_UNFOCUSED_MS = 250;
// Starting and suspended: the application only looks again this often.
constexpr int64_t FRAME_INTERVAL_IDLE_MS = 1000;
