// Offline frames: the frame core and an output image, all on the calling thread.
#include "tools/offline_frames.h"

// Runs the frame core without threads of its own, in the order create, prepare, draw, destroy.
// Preparing fills the bands stored in the struct, and drawing consumes them, so each draw relies
// on the prepare before it.
ResultCode CreateOfflineFrames(OfflineFrames* frames, Allocator* allocator, UpsampleTableBuilder buildUpsample)
{
    *frames = {};
    ResultCode result = CreateFrameCore(&frames->core, allocator, &frames->camera, buildUpsample);
    if (result == RESULT_OK) {
        frames->outputPixels = static_cast<uint8_t*>(allocator->Allocate(OUTPUT_IMAGE_SIZE, 1, nullptr));
        if (!frames->outputPixels) {
            result = RESULT_OUT_OF_MEMORY;
        }
    }
    if (result != RESULT_OK) {
        // Serves both failures: the struct was zeroed first, so a null image pointer tells the
        // cleanup to skip that block.
        DestroyOfflineFrames(frames);
    }
    return result;
}

void DestroyOfflineFrames(OfflineFrames* frames)
{
    if (frames->outputPixels) {
        // The allocator is reached through the core, so the image is freed before the core is
        // destroyed.
        frames->core.allocator->Free(frames->outputPixels, OUTPUT_IMAGE_SIZE);
    }
    DestroyFrameCore(&frames->core);
    *frames = {};
}

bool PrepareOfflineFrame(OfflineFrames* frames, uint64_t elapsedMicroseconds)
{
    return PrepareCoreBands(&frames->core, elapsedMicroseconds, frames->bands);
}

void DrawOfflineFrame(OfflineFrames* frames)
{
    for (BandJob& band : frames->bands) {
        RenderBand(&band);
    }
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        UpsampleCoreStrip(&frames->core, frames->outputPixels, strip);
    }
}
