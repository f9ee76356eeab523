// The demo's frames on one thread, without a window: the same steps, the bands in a row.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "render/frame_steps.h"
#include "render/upsample.h"

// The demo's sizes: internal frame, output image and field of view.
constexpr ImageLayout OFFLINE_INTERNAL_LAYOUT = {1024, 576, 4096};
constexpr ImageLayout OFFLINE_OUTPUT_LAYOUT = {1920, 1080, 7680};
constexpr Fixed OFFLINE_FIELD_OF_VIEW = 80026;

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

constexpr uint64_t OFFLINE_INTERNAL_SIZE = OFFLINE_INTERNAL_LAYOUT.stride * OFFLINE_INTERNAL_LAYOUT.height;
constexpr uint64_t OFFLINE_OUTPUT_SIZE = OFFLINE_OUTPUT_LAYOUT.stride * OFFLINE_OUTPUT_LAYOUT.height;

// Builds world, ray table, upsample table and both images, as the renderer does at start.
// On failure returns the code with nothing left allocated.
ResultCode CreateOfflineFrames(OfflineFrames* frames, Allocator* allocator);

void DestroyOfflineFrames(OfflineFrames* frames);

// The frame's steps before its rays: true when the timeline asks to quit.
bool PrepareOfflineFrame(OfflineFrames* frames, uint64_t elapsedMicroseconds);

// Casts the internal frame band by band on this thread, then upsamples it to the output.
void DrawOfflineFrame(OfflineFrames* frames);
