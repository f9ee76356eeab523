// The portable part of every host's frames: world, ray table, upsample table, internal frame, bands.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "render/frame_sizes.h"
#include "render/frame_steps.h"
#include "render/upsample.h"

// What every host keeps from one frame to the next: the Windows renderer (with its job system
// beside it), the frame tool and the web page (render/demo_run.h). Written on one thread
// between frames; the band jobs only read it. A new record has every field null, which the
// teardown relies on.
struct FrameCore {
    Allocator* allocator = nullptr;
    RayTable* rayTable = nullptr;
    UpsampleTable* upsampleTable = nullptr;     // the upsample table with its entries, or
    UpsampleOffsets* upsampleOffsets = nullptr; // its separable form: one of the two is built
    VoxelWorld* world = nullptr;
    CameraState* cameraState = nullptr; // not owned
    uint8_t* frameBuffer = nullptr;     // the internal frame: FRAME_BUFFER_SIZE bytes, alignment 1
};

// Builds a core's upsample table in one of its two forms (the same words either way) from its
// allocator: CreateCoreUpsampleTable (66 MB of entries, read once a frame) sets
// `upsampleTable`, CreateCoreUpsampleOffsets (24 KB of offsets) sets `upsampleOffsets`. A host
// names the one it uses, and only that one is linked into it (they are inline for that).
using CoreUpsampleBuilder = ResultCode (*)(FrameCore* core);

inline ResultCode CreateCoreUpsampleTable(FrameCore* core)
{
    return CreateUpsampleTable(&core->upsampleTable, core->allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT);
}

inline ResultCode CreateCoreUpsampleOffsets(FrameCore* core)
{
    return CreateUpsampleOffsets(&core->upsampleOffsets, core->allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT);
}

// Sets the allocator and the camera, then builds the world with its first terrain, the ray
// table, the upsample table with `buildUpsample`, and the frame buffer, in that order, each
// only if the ones before it succeeded, and asks the processor for its fastest row renderer.
// On failure returns the failing step's code; what was built before it stays in place (the
// rest null) for DestroyFrameCore.
ResultCode CreateFrameCore(FrameCore* core, Allocator* allocator, CameraState* camera,
                           CoreUpsampleBuilder buildUpsample);

// Returns whatever CreateFrameCore built, in every state it can leave, in this order: ray
// table, frame buffer, upsample table, world. The fields are left as they were.
void DestroyFrameCore(const FrameCore* core);

// The internal frame's BAND_COUNT band jobs, drawn with the fastest row renderer.
inline void FillCoreBands(const FrameCore* core, BandJob* bands)
{
    FillBandJobs(bands, core->world, core->rayTable, INTERNAL_LAYOUT.width, INTERNAL_LAYOUT.height,
                 INTERNAL_LAYOUT.stride, core->frameBuffer);
}

// A frame's start on every host: everything the frame changes before its rays (clock,
// timeline, camera, light), then its band jobs. True when the timeline asks to quit.
inline bool PrepareCoreBands(const FrameCore* core, uint64_t elapsedMicroseconds, BandJob* bands)
{
    bool quit = PrepareFrame(core->world, core->rayTable, core->cameraState, core->allocator, elapsedMicroseconds);
    FillCoreBands(core, bands);
    return quit;
}

// Upsamples the rows of strip `strip` (below STRIP_COUNT) of the output image at
// `outputPixels` (OUTPUT_LAYOUT): together the strips write what Upsample writes. Reads only
// the internal rows of the bands FRAME_PLAN names for the strip.
inline void UpsampleCoreStrip(const FrameCore* core, uint8_t* outputPixels, uint64_t strip)
{
    RowSpan rows = StripRows(strip);
    if (core->upsampleOffsets) {
        UpsampleRows(core->upsampleOffsets, core->frameBuffer, outputPixels, rows.first, rows.end - rows.first);
    } else {
        UpsampleRows(core->upsampleTable, core->frameBuffer, outputPixels, rows.first, rows.end - rows.first);
    }
}

// One strip of the output as a job of its own, for a host that runs the strips as a batch
// once every band is drawn.
struct StripJob {
    const FrameCore* core;
    uint8_t* outputPixels;
    uint64_t strip;
};

// The job's function: UpsampleCoreStrip of its strip.
void UpsampleStrip(void* stripJob);

// The output's STRIP_COUNT strip jobs into the image at `outputPixels`.
inline void FillStripJobs(const FrameCore* core, uint8_t* outputPixels, StripJob* strips)
{
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        strips[strip] = {core, outputPixels, strip};
    }
}
