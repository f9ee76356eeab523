// The portable part of every renderer: world, ray table, upsample table, internal frame, bands.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "render/frame_sizes.h"
#include "render/frame_steps.h"
#include "render/upsample.h"

struct JobSystem; // the Windows renderer's; never looked into here

// The renderer's record: what a frame needs from one frame to the next. The Renderer is one
// with its job system running the bands; the frame tool and the web page leave `jobSystem`
// null and run the bands their own ways. Written on one thread between frames; the band
// jobs only read it. A new record has every field null (or 0), which the teardown relies on.
struct FrameCore {
    Allocator* allocator = nullptr;
    RayTable* rayTable = nullptr;
    UpsampleTable* upsampleTable = nullptr; // either form (render/upsample.h)
    VoxelWorld* world = nullptr;
    JobSystem* jobSystem = nullptr;
    CameraState* cameraState = nullptr; // not owned
    uint64_t width = 0;                 // INTERNAL_LAYOUT, once the upsample table exists
    uint64_t height = 0;
    uint8_t* frameBuffer = nullptr; // the internal frame: FRAME_BUFFER_SIZE bytes, alignment 1
};

// CreateUpsampleTable (66 MB of entries, read once a frame) or CreateSeparableUpsampleTable
// (24 KB of offsets): the same words either way.
using UpsampleTableBuilder = ResultCode (*)(UpsampleTable** table, Allocator* allocator, const ImageLayout& output,
                                            const ImageLayout& source);

// Sets the allocator and the camera, then builds the world with its first terrain, the ray
// table, the upsample table with `buildUpsample`, the internal size and the frame buffer,
// in that order, each only if the ones before it succeeded, and asks the processor for its
// fastest row renderer. `jobSystem` is left as it is. On failure returns the failing step's
// code; what was built before it stays in place (the rest null) for DestroyFrameCore.
ResultCode CreateFrameCore(FrameCore* core, Allocator* allocator, CameraState* camera,
                           UpsampleTableBuilder buildUpsample);

// Returns whatever CreateFrameCore built, in every state it can leave, in this order: ray
// table, frame buffer, upsample table, world. `jobSystem` and the fields are left as they were.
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

// The output image in strips of rows, so that every thread can take a share of the frame's
// last steps once the bands a strip reads are drawn (two or three of them): 36 strips of 30
// rows.
constexpr uint64_t STRIP_ROWS = 30;
constexpr uint64_t STRIP_COUNT = OUTPUT_LAYOUT.height / STRIP_ROWS;
static_assert(OUTPUT_LAYOUT.height % STRIP_ROWS == 0, "the strips cover the image");

// Upsamples the rows of strip `strip` (below STRIP_COUNT) of the output image at
// `outputPixels` (OUTPUT_LAYOUT): together the strips write what Upsample writes.
inline void UpsampleCoreStrip(const FrameCore* core, uint8_t* outputPixels, uint64_t strip)
{
    UpsampleRows(core->upsampleTable, core->frameBuffer, outputPixels, strip * STRIP_ROWS, STRIP_ROWS);
}
