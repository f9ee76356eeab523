// The demo's run state that lives across frames, put back as a new process starts it.
#pragma once

#include "render/frame_steps.h"

// The demo clock, its first-use flag and the scene start afresh, as in a new process. Every
// test that runs frames one after another calls this before each run.
inline void ResetDemoRun()
{
    demoClock = 0;
    demoClockStarted = false;
    sceneIndex = 0;
}
