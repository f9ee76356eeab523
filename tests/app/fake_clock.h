// A test clock: the performance counter and Sleep of the test program, swapped for stand-ins.
#pragma once

#include <stdint.h>
#include <windows.h>

extern "C" void* __imp_QueryPerformanceCounter;
extern "C" void* __imp_QueryPerformanceFrequency;
extern "C" void* __imp_Sleep;

// One tick per microsecond. Sleep advances the counter by exactly what it was asked.
struct FakeClock {
    static inline int64_t now = 0;
    static inline int counterReads = 0;
    static inline int sleeps = 0;
    static inline DWORD lastSleep = 0;

    void* savedCounter;
    void* savedFrequency;
    void* savedSleep;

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
        // Widening before multiplying avoids a 32-bit wrap above 4294967 ms; Sleep(16) adds 16000
        // ticks.
        now += static_cast<int64_t>(milliseconds) * 1000;
    }

    FakeClock()
    {
        now = 0;
        counterReads = 0;
        sleeps = 0;
        lastSleep = 0;
        savedCounter = __imp_QueryPerformanceCounter;
        savedFrequency = __imp_QueryPerformanceFrequency;
        savedSleep = __imp_Sleep;
        __imp_QueryPerformanceCounter = reinterpret_cast<void*>(&Counter);
        __imp_QueryPerformanceFrequency = reinterpret_cast<void*>(&Frequency);
        __imp_Sleep = reinterpret_cast<void*>(&Sleep);
    }
    ~FakeClock()
    {
        __imp_QueryPerformanceCounter = savedCounter;
        __imp_QueryPerformanceFrequency = savedFrequency;
        __imp_Sleep = savedSleep;
    }
};
