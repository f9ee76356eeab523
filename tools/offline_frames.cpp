// Offline frames: the frame core and an output image, all on the calling thread.
#include "tools/offline_frames.h"

ResultCode CreateOfflineFrames(OfflineFrames* frames, Allocator* allocator)
{
    *frames = {};
    ResultCode result = CreateFrameCore(&frames->core, allocator, &frames->camera);
    if (result == RESULT_OK) {
        frames->outputPixels = static_cast<uint8_t*>(allocator->Allocate(OUTPUT_IMAGE_SIZE, 1, nullptr));
        if (!frames->outputPixels) {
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
    if (frames->outputPixels) {
        frames->core.allocator->Free(frames->outputPixels, OUTPUT_IMAGE_SIZE);
    }
    DestroyFrameCore(&frames->core);
    *frames = {};
}

bool PrepareOfflineFrame(OfflineFrames* frames, uint64_t elapsedMicroseconds)
{
    return PrepareCoreFrame(&frames->core, elapsedMicroseconds);
}

void DrawOfflineFrame(OfflineFrames* frames)
{
    DrawCoreFrameOnThisThread(&frames->core, frames->outputPixels);
}
