// One run of the demo on a host that is not the Windows application: the frame tool, the web
// page and the tests and benchmarks that draw the demo's frames.
#pragma once

#include "render/frame_core.h"

// The frame core with what the Windows application keeps elsewhere: the camera (its window
// listener's), the output image (its bitmap surface) and the prepared frame's bands (its
// frame call's). Written on one thread between frames; a frame's jobs only read it, and
// each writes its band or its strip.
struct DemoRun {
    FrameCore core;
    CameraState camera;
    uint8_t* outputPixels;     // OUTPUT_LAYOUT colour words, OUTPUT_IMAGE_SIZE bytes, 16-byte aligned
    BandJob bands[BAND_COUNT]; // the prepared frame's
};

// Starts the demo's timeline from its start, as a new process has it, and builds the frame
// core (as the Windows renderer does, with the upsample table in the form `buildUpsample`
// makes: the same frames either way) and the output image. On failure returns the code with
// nothing left allocated.
ResultCode CreateDemoRun(DemoRun* run, Allocator* allocator, CoreUpsampleBuilder buildUpsample);

// Returns everything CreateDemoRun built and leaves the record empty. A record that is empty
// already (zeroed, or destroyed before) is left as it is.
void DestroyDemoRun(DemoRun* run);

// The frame's steps before its rays, and its bands: true when the timeline asks to quit.
inline bool PrepareDemoFrame(DemoRun* run, uint64_t elapsedMicroseconds)
{
    return PrepareCoreBands(&run->core, elapsedMicroseconds, run->bands);
}

// Casts the prepared frame band by band on the calling thread, then upsamples it to the
// output strip by strip, as a host's threads would share it.
void DrawDemoFrame(DemoRun* run);
