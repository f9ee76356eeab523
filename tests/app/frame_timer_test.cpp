// The wait between frames: on the timer when it can be set and waited on, with Sleep otherwise.
#include "app/frame_timer.h"
#include "tests/support/import_slot.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// What the stand-ins saw, and how they answer. The timer's setting is passed on with a due
// time of now, so that a real wait on it ends at once; Sleep only counts. The import slots
// serve the whole executable (its runtime too, on any thread): only this thread's calls on
// the frame timer are the wait's, and every other call goes on to the real function.
struct TimerCalls {
    DWORD thread = 0;
    HANDLE timer = nullptr;
    bool settingFails = false;
    DWORD waitAnswer = WAIT_OBJECT_0; // WAIT_OBJECT_0 passes the wait on to the real call
    int settings = 0;
    LONGLONG lastDueTime = 0;
    int waits = 0;
    int sleeps = 0;
    DWORD lastSleep = 0;
};

TimerCalls calls;
ImportSlot* realSetTimer = nullptr;
ImportSlot* realWait = nullptr;
ImportSlot* realSleep = nullptr;

bool TheWaits(HANDLE handle)
{
    return GetCurrentThreadId() == calls.thread && handle == calls.timer;
}

BOOL WINAPI SetTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE routine, LPVOID argument,
                     BOOL resume)
{
    if (!TheWaits(timer)) {
        return realSetTimer->Real<decltype(&::SetWaitableTimer)>()(timer, due, period, routine, argument, resume);
    }
    ++calls.settings;
    calls.lastDueTime = due->QuadPart;
    if (calls.settingFails) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LARGE_INTEGER atOnce;
    atOnce.QuadPart = -1;
    return realSetTimer->Real<decltype(&::SetWaitableTimer)>()(timer, &atOnce, period, routine, argument, resume);
}

DWORD WINAPI Wait(HANDLE handle, DWORD milliseconds)
{
    if (!TheWaits(handle)) {
        return realWait->Real<decltype(&::WaitForSingleObject)>()(handle, milliseconds);
    }
    ++calls.waits;
    if (calls.waitAnswer != WAIT_OBJECT_0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return calls.waitAnswer;
    }
    return realWait->Real<decltype(&::WaitForSingleObject)>()(handle, milliseconds);
}

void WINAPI CountedSleep(DWORD milliseconds)
{
    if (GetCurrentThreadId() != calls.thread) {
        realSleep->Real<decltype(&::Sleep)>()(milliseconds);
        return;
    }
    ++calls.sleeps;
    calls.lastSleep = milliseconds;
}

TEST(FrameTimer, WaitsOnTheTimerAndSleepsWhenItCannotBeSetOrWaitedOn)
{
    HANDLE timer = nullptr;
    ASSERT_EQ(CreateFrameTimer(&timer), RESULT_OK);
    ASSERT_NE(timer, nullptr) << "Wine makes high-resolution timers";

    struct Case {
        const char* what;
        bool withTimer;
        bool settingFails;
        DWORD waitAnswer;
        int settings, waits, sleeps; // the calls the wait makes
    };
    const Case cases[] = {
        {"the timer set and waited on", true, false, WAIT_OBJECT_0, 1, 1, 0},
        {"no timer", false, false, WAIT_OBJECT_0, 0, 0, 1},
        {"the timer's setting refused", true, true, WAIT_OBJECT_0, 1, 0, 1},
        {"the wait on the timer failed", true, false, WAIT_FAILED, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls = TimerCalls{};
        calls.thread = GetCurrentThreadId();
        calls.timer = timer;
        calls.settingFails = c.settingFails;
        calls.waitAnswer = c.waitAnswer;
        {
            ImportSlot setTimer(&__imp_SetWaitableTimer, &SetTimer);
            realSetTimer = &setTimer;
            ImportSlot wait(&__imp_WaitForSingleObject, &Wait);
            realWait = &wait;
            ImportSlot sleep(&__imp_Sleep, &CountedSleep);
            realSleep = &sleep;
            WaitMilliseconds(c.withTimer ? timer : nullptr, 7);
        }
        EXPECT_EQ(calls.settings, c.settings);
        EXPECT_EQ(calls.waits, c.waits);
        EXPECT_EQ(calls.sleeps, c.sleeps);
        if (c.settings) {
            EXPECT_EQ(calls.lastDueTime, -70000) << "a relative due time in 100 ns units";
        }
        if (c.sleeps) {
            EXPECT_EQ(calls.lastSleep, 7u) << "Sleep waits the whole time asked for";
        }
    }
    DestroyFrameTimer(&timer);
    EXPECT_EQ(timer, nullptr);
}

} // namespace
