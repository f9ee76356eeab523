// The portable part of every renderer: world, ray table, upsample table, internal frame, bands.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "render/frame_sizes.h"
#include "render/frame_steps.h"
#include "render/upsample.h"

// What a frame needs from one frame to the next, the threads and the output image aside:
// the Renderer adds its job system, the frame tool and the web page their own ways of
// running the bands. Written on one thread between frames; the band jobs only read it.
struct FrameCore {
    Allocator* allocator;
    CameraState* camera; // not owned
    VoxelWorld* world;
    RayTable* rayTable;
    UpsampleTable* upsampleTable;
    uint8_t* frameBuffer; // the internal frame: INTERNAL_LAYOUT, FRAME_BUFFER_SIZE bytes, alignment 1
};

// Builds the world with its first terrain, the ray table, the upsample table and the frame
// buffer, in that order, each only if the ones before it succeeded, and asks the processor
// for its fastest row renderer. On failure returns the failing step's code; what was built
// before it stays in place (the rest null) for DestroyFrameCore.
ResultCode CreateFrameCore(FrameCore* core, Allocator* allocator, CameraState* camera);

// Returns whatever CreateFrameCore built, in every state it can leave, in this order: ray
// table, frame buffer, upsample table, world. The fields are left as they were.
void DestroyFrameCore(const FrameCore* core);

// Everything the frame changes before its rays: clock, timeline, camera, light. True when
// the timeline asks to quit.
inline bool PrepareCoreFrame(const FrameCore* core, uint64_t elapsedMicroseconds)
{
    return PrepareFrame(core->world, core->rayTable, core->camera, core->allocator, elapsedMicroseconds);
}

// The internal frame's BAND_COUNT band jobs, drawn with the fastest row renderer.
inline void FillCoreBands(const FrameCore* core, BandJob* bands)
{
    FillBandJobs(bands, core->world, core->rayTable, INTERNAL_LAYOUT.width, INTERNAL_LAYOUT.height,
                 INTERNAL_LAYOUT.stride, core->frameBuffer);
}

// The internal frame scaled into `outputPixels` (OUTPUT_LAYOUT).
inline void UpsampleCoreFrame(const FrameCore* core, uint8_t* outputPixels)
{
    Upsample(core->upsampleTable, core->frameBuffer, outputPixels);
}

// The bands of the frame one after another on this thread, then the upsampling into
// `outputPixels` (OUTPUT_LAYOUT): what the threads of a renderer do, in a row.
void DrawCoreFrameOnThisThread(const FrameCore* core, uint8_t* outputPixels);
