// The wait between frames: a high-resolution waitable timer where the system has one, Sleep
// otherwise and whenever the timer cannot be set or waited on. The default system timer ends
// a Sleep at its next tick, 15.6 ms apart, which would turn the 10 ms frame interval into 15.6 ms.
#pragma once

#include "core/result_code.h"

#include <windows.h>

// CreateWaitableTimerExW's flag for a timer that ignores the system timer's resolution.
// Windows before 10 1803 refuses it with ERROR_INVALID_PARAMETER.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x2;

// Makes the frame timer in *timer. RESULT_OK with a timer, or with none (*timer null) where
// the system refuses the flag: the frames then wait with Sleep. RESULT_PLATFORM_FAILURE,
// with GetLastError telling why, when the system cannot make a timer at all.
ResultCode CreateFrameTimer(HANDLE* timer);

// Closes the timer, if there is one, and forgets it.
void DestroyFrameTimer(HANDLE* timer);

// Waits `milliseconds` on the timer; with Sleep when there is none, or it cannot be set or
// waited on.
void WaitMilliseconds(HANDLE timer, DWORD milliseconds);
