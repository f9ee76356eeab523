// The wait between frames: on a high-resolution waitable timer, with Sleep where there is none or it fails.
#include "app/frame_timer.h"

// Due times of waitable timers count 100 ns units; a negative one is relative to now.
constexpr LONGLONG TIMER_UNITS_PER_MILLISECOND = 10000;

ResultCode CreateFrameTimer(HANDLE* timer)
{
    *timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    if (*timer) {
        return RESULT_OK;
    }
    return GetLastError() == ERROR_INVALID_PARAMETER ? RESULT_OK : RESULT_PLATFORM_FAILURE;
}

void DestroyFrameTimer(HANDLE* timer)
{
    if (*timer) {
        CloseHandle(*timer);
        *timer = nullptr;
    }
}

void WaitMilliseconds(HANDLE timer, DWORD milliseconds)
{
    if (timer) {
        LARGE_INTEGER dueTime;
        dueTime.QuadPart = -static_cast<LONGLONG>(milliseconds) * TIMER_UNITS_PER_MILLISECOND;
        // A timer that cannot be set or waited on would end the wait at once, and the main
        // loop would then spin between frames: Sleep takes over.
        if (SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
            return;
        }
    }
    Sleep(milliseconds);
}
