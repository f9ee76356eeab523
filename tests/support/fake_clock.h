// A test clock: the performance counter and Sleep of the test program, redirected to stand-ins.
#pragma once

#include "tests/support/import_slot.h"

#include <stdint.h>
#include <windows.h>

// One tick per microsecond. Sleep advances the counter by exactly what it was asked.
struct FakeClock {
    static inline int64_t now = 0;
    static inline int counterReads = 0;
    static inline int sleeps = 0;
    static inline DWORD lastSleep = 0;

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

    FakeClock()
    {
        now = 0;
        counterReads = 0;
        sleeps = 0;
        lastSleep = 0;
    }

    ImportSlot counter{&__imp_QueryPerformanceCounter, &Counter};
    ImportSlot frequency{&__imp_QueryPerformanceFrequency, &Frequency};
    ImportSlot sleep{&__imp_Sleep, &Sleep};
};
