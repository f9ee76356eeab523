// The performance-counter clock of the main loop's pacing.
#include "app/clock.h"

#include <windows.h>

// Converts performance-counter readings to microseconds since StartClock, which has to run first:
// until then clockFrequency is zero and NowMicroseconds would divide by it.
int64_t clockFrequency;
int64_t clockStart;

void StartClock()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    clockFrequency = frequency.QuadPart;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    clockStart = counter.QuadPart;
}

uint64_t TicksToMicroseconds(int64_t ticks, int64_t frequency)
{
    // At 3 ticks a second, 7 ticks give whole 2 and rest 1: 2000000 + 333333, rounded down.
    int64_t whole = ticks / frequency;
    int64_t rest = ticks % frequency;
    return static_cast<uint64_t>(whole) * 1000000u + (static_cast<uint64_t>(rest) * 1000000u) / static_cast<uint64_t>(frequency);
}

uint64_t NowMicroseconds()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return TicksToMicroseconds(counter.QuadPart - clockStart, clockFrequency);
}
