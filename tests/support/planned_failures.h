// Planned failures: the N-th counted call of a redirected function fails, with the last error and result a test picks.
#pragma once

#include "tests/support/platform_calls.h"

#include <stdint.h>

#include <vector>

// As `times`: the planned call and every later one fail.
constexpr int EVERY_LATER_CALL = INT32_MAX;

struct PlannedFailure {
    PlatformCall call;
    int index = 0;      // among the counted calls of `call`, from 0
    DWORD error = 0;    // the last error the failed call leaves
    int64_t result = 0; // what a failed call returns where it returns a number (handles fail as null)
    int times = 1;
};

// The counted calls of each function and the failures planned for them. Calls are counted on
// one thread (the one that made the stand-ins) or, with `everyThread`, on all; with
// `onlyStartUp`, counting ends when start-up is complete (see program_phases.h). Calls not
// counted go through and never fail.
struct CallCounts {
    DWORD countedThread = 0;
    bool everyThread = false;
    bool onlyStartUp = false;
    bool counting = true;
    int calls[PLATFORM_CALL_COUNT] = {};
    std::vector<PlannedFailure> plans;
    int failures = 0;                     // planned failures that have happened
    const PlannedFailure* lastFailure = nullptr;
};

namespace planned_failures {
inline CallCounts* counts = nullptr; // those of the stand-ins in place
}

// Counts a call of `call`; true when a plan makes it fail, with the plan's error as the last
// error and its result in `result`.
inline bool FailsNow(PlatformCall call, int64_t* result = nullptr)
{
    CallCounts* counts = planned_failures::counts;
    if (!counts || (!counts->everyThread && GetCurrentThreadId() != counts->countedThread)) {
        return false;
    }
    const PlannedFailure* failing = nullptr;
    {
        StandInGuard guard;
        if (!counts->counting) {
            return false;
        }
        int index = counts->calls[call]++;
        for (const PlannedFailure& plan : counts->plans) {
            if (plan.call == call && index >= plan.index && index - plan.index < plan.times) {
                failing = &plan;
            }
        }
        if (failing) {
            ++counts->failures;
            counts->lastFailure = failing;
        }
    }
    if (!failing) {
        return false;
    }
    if (result) {
        *result = failing->result;
    }
    SetLastError(failing->error);
    return true;
}
