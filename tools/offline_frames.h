// The demo's frames on one thread, without a window: the same steps, the bands in a row.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "render/frame_sizes.h"
#include "render/frame_steps.h"
#include "render/upsample.h"

// Everything the demo keeps between frames, plus the output image it would present.
struct OfflineFrames {
    Allocator* allocator;
    VoxelWorld* world;
    RayTable* rayTable;
    UpsampleTable* upsampleTable;
    CameraState camera;
    uint8_t* internalPixels;
    uint8_t* outputPixels;
};

// Builds world, ray table, upsample table and both images, as the renderer does at start.
// On failure returns the code with nothing left allocated.
ResultCode CreateOfflineFrames(OfflineFrames* frames, Allocator* allocator);

void DestroyOfflineFrames(OfflineFrames* frames);

// The frame's steps before its rays: true when the timeline asks to quit.
bool PrepareOfflineFrame(OfflineFrames* frames, uint64_t elapsedMicroseconds);

// Casts the internal frame band by band on this thread, then upsamples it to the output.
void DrawOfflineFrame(OfflineFrames* frames);
