// Offline frames: the renderer's start-up and frame steps, all on the calling thread.
#include "tools/offline_frames.h"

ResultCode CreateOfflineFrames(OfflineFrames* frames, Allocator* allocator)
{
    *frames = {};
    frames->allocator = allocator;
    ResultCode result = CreateWorld(&frames->world, allocator);
    if (result == RESULT_OK) {
        result = CreateRayTable(&frames->rayTable, allocator, RENDERER_FIELD_OF_VIEW);
    }
    if (result == RESULT_OK) {
        result = CreateUpsampleTable(&frames->upsampleTable, allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT);
    }
    if (result == RESULT_OK) {
        frames->internalPixels = static_cast<uint8_t*>(allocator->Allocate(FRAME_BUFFER_SIZE, 1, nullptr));
        frames->outputPixels = static_cast<uint8_t*>(allocator->Allocate(OUTPUT_IMAGE_SIZE, 1, nullptr));
        if (!frames->internalPixels || !frames->outputPixels) {
            result = RESULT_OUT_OF_MEMORY;
        }
    }
    if (result != RESULT_OK) {
        DestroyOfflineFrames(frames);
    }
    return result;
}

void DestroyOfflineFrames(OfflineFrames* frames)
{
    Allocator* allocator = frames->allocator;
    if (frames->outputPixels) {
        allocator->Free(frames->outputPixels, OUTPUT_IMAGE_SIZE);
    }
    if (frames->internalPixels) {
        allocator->Free(frames->internalPixels, FRAME_BUFFER_SIZE);
    }
    if (frames->upsampleTable) {
        DestroyUpsampleTable(frames->upsampleTable, allocator);
    }
    if (frames->rayTable) {
        DestroyRayTable(frames->rayTable, allocator);
    }
    if (frames->world) {
        DestroyWorld(frames->world, allocator);
    }
    *frames = {};
}

bool PrepareOfflineFrame(OfflineFrames* frames, uint64_t elapsedMicroseconds)
{
    return PrepareFrame(frames->world, frames->rayTable, &frames->camera, frames->allocator, elapsedMicroseconds);
}

void DrawOfflineFrame(OfflineFrames* frames)
{
    BandJob bands[BAND_COUNT];
    FillBandJobs(bands, frames->world, frames->rayTable, INTERNAL_LAYOUT.width, INTERNAL_LAYOUT.height,
                 INTERNAL_LAYOUT.stride, frames->internalPixels);
    for (uint64_t k = 0; k < BAND_COUNT; ++k) {
        RenderBand(&bands[k]);
    }
    Upsample(frames->upsampleTable, frames->internalPixels, frames->outputPixels);
}
