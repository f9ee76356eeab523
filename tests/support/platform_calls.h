// The Win32 calls the platform stand-ins answer, by name, and the lock the stand-ins share.
#pragma once

#include "tests/support/platform_call_table.h"

#include <windows.h>

#define HOLBRIX_PLATFORM_CALL(call, function, standIns) call,
enum PlatformCall : int {
    HOLBRIX_STAND_IN_CALLS(HOLBRIX_PLATFORM_CALL)
    PLATFORM_CALL_COUNT,
};
#undef HOLBRIX_PLATFORM_CALL

#define HOLBRIX_PLATFORM_CALL_NAME(call, function, standIns) #function,
inline const char* const PLATFORM_CALL_NAMES[PLATFORM_CALL_COUNT] = {HOLBRIX_STAND_IN_CALLS(HOLBRIX_PLATFORM_CALL_NAME)};
#undef HOLBRIX_PLATFORM_CALL_NAME

// Held briefly by every stand-in that touches shared records: worker threads free blocks,
// convert text and close handles while the main thread runs.
inline SRWLOCK standInGuard = SRWLOCK_INIT;

class StandInGuard {
public:
    StandInGuard() { AcquireSRWLockExclusive(&standInGuard); }
    ~StandInGuard() { ReleaseSRWLockExclusive(&standInGuard); }
    StandInGuard(const StandInGuard&) = delete;
    StandInGuard& operator=(const StandInGuard&) = delete;
};

// What each redirected slot held before the stand-ins went in.
inline void* realPlatformCalls[PLATFORM_CALL_COUNT] = {};

template <typename Function>
Function RealCall(PlatformCall call)
{
    return reinterpret_cast<Function>(realPlatformCalls[call]);
}
