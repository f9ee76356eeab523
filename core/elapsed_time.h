// Elapsed microsecond counts in whole milliseconds, for frame pacing and the camera's step.
#pragma once

#include <stdint.h>

// Milliseconds of an elapsed microsecond count, the remainder dropped. The same value as
// whole seconds times 1000 plus the milliseconds of the rest, for every count.
constexpr uint64_t ElapsedMilliseconds(uint64_t elapsedMicroseconds)
{
    return elapsedMicroseconds / 1000;
}
