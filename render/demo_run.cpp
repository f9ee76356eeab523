// A run of the demo's frames: its start-up, teardown and a frame on one thread.
#include "render/demo_run.h"

// The 16-byte alignment lets a host read and convert the output image in 16-byte blocks.
constexpr uint64_t OUTPUT_ALIGNMENT = 16;

ResultCode CreateDemoRun(DemoRun* run, Allocator* allocator, CoreUpsampleBuilder buildUpsample)
{
    *run = {};
    ResetTimeline();
    ResultCode result = CreateFrameCore(&run->core, allocator, &run->camera, buildUpsample);
    if (result == RESULT_OK) {
        run->outputPixels = static_cast<uint8_t*>(allocator->Allocate(OUTPUT_IMAGE_SIZE, OUTPUT_ALIGNMENT, nullptr));
        if (!run->outputPixels) {
            result = RESULT_OUT_OF_MEMORY;
        }
    }
    if (result != RESULT_OK) {
        DestroyDemoRun(run);
    }
    return result;
}

void DestroyDemoRun(DemoRun* run)
{
    if (run->outputPixels) {
        run->core.allocator->Free(run->outputPixels, OUTPUT_IMAGE_SIZE);
    }
    DestroyFrameCore(&run->core);
    *run = {};
}

void DrawDemoFrame(DemoRun* run)
{
    for (BandJob& band : run->bands) {
        RenderBand(&band);
    }
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        UpsampleCoreStrip(&run->core, run->outputPixels, strip);
    }
}
