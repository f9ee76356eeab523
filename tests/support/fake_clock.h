// A test clock: the performance counter and Sleep of the test program, redirected to stand-ins.
#pragma once

#include "tests/support/import_slot.h"

#include <stdint.h>
#include <windows.h>

// One tick per microsecond. Sleep, and the setting of a waitable timer, advance the counter
// by exactly what they were asked; the timer itself is then set to fire at once.
struct FakeClock {
    static inline int64_t now = 0;
    static inline int counterReads = 0;
    static inline int sleeps = 0;
    static inline DWORD lastSleep = 0;
    static inline int timerSettings = 0;
    static inline LONGLONG lastDueTime = 0; // in the timer's units, 100 ns, negative: relative

    static BOOL WINAPI Counter(LARGE_INTEGER* value)
    {
        ++counterReads;
        value->QuadPart = now;
        return TRUE;
    }
    static BOOL WINAPI Frequency(LARGE_INTEGER* value)
    {
        value->QuadPart = 1000000;
        return TRUE;
    }
    static void WINAPI Sleep(DWORD milliseconds)
    {
        ++sleeps;
        lastSleep = milliseconds;
        now += static_cast<int64_t>(milliseconds) * 1000;
    }

    static BOOL WINAPI SetTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE routine,
                                LPVOID argument, BOOL resume)
    {
        ++timerSettings;
        lastDueTime = due->QuadPart;
        if (due->QuadPart < 0) {
            now += -due->QuadPart / 10;
        }
        LARGE_INTEGER atOnce;
        atOnce.QuadPart = -1;
        return current->timerSetting.Real<decltype(&::SetWaitableTimer)>()(timer, &atOnce, period, routine, argument,
                                                                            resume);
    }

    FakeClock()
    {
        now = 0;
        counterReads = 0;
        sleeps = 0;
        lastSleep = 0;
        timerSettings = 0;
        lastDueTime = 0;
        current = this;
    }
    ~FakeClock() { current = nullptr; }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    ImportSlot counter{&__imp_QueryPerformanceCounter, &Counter};
    ImportSlot frequency{&__imp_QueryPerformanceFrequency, &Frequency};
    ImportSlot sleep{&__imp_Sleep, &Sleep};
    ImportSlot timerSetting{&__imp_SetWaitableTimer, &SetTimer};
    static inline FakeClock* current = nullptr;
};
