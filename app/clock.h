// The program's clock, started once by Main before anything else runs.
#pragma once

#include <stdint.h>

extern int64_t clockFrequency; // performance-counter ticks per second
extern int64_t clockStart;     // counter value at start: time zero of NowMicroseconds

// Reads the performance counter into clockFrequency and clockStart.
void StartClock();

// Microseconds since clockStart. Only the remainder below one second is scaled by a
// million, so the result never overflows for any counter a machine can reach.
uint64_t NowMicroseconds();

// The same conversion for a given tick count and frequency.
uint64_t TicksToMicroseconds(int64_t ticks, int64_t frequency);
