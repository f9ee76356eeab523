// The portable frame core: start-up, teardown and the strip job.
#include "render/frame_core.h"

#include "render/ray_caster.h"

// Builds the parts a frame needs one after another and stops at the first failure, leaving the
// unbuilt fields null. Teardown tests each field for that reason, so it also serves a half-built
// core. The strip job then reads the finished core to upsample one strip.
ResultCode CreateFrameCore(FrameCore* core, Allocator* allocator, CameraState* camera,
                           CoreUpsampleBuilder buildUpsample)
{
    core->allocator = allocator;
    core->cameraState = camera;
    FastestRowRenderer(); // the processor is asked here, once, rather than on a frame
    ResultCode result = CreateWorld(&core->world, allocator);
    if (result != RESULT_OK) {
        return result;
    }
    result = CreateRayTable(&core->rayTable, allocator, RENDERER_FIELD_OF_VIEW);
    if (result != RESULT_OK) {
        return result;
    }
    // The builder takes its allocator from the core, so that field has to be set before this call.
    result = buildUpsample(core);
    if (result != RESULT_OK) {
        return result;
    }
    core->frameBuffer = static_cast<uint8_t*>(allocator->Allocate(FRAME_BUFFER_SIZE, 1, nullptr));
    return core->frameBuffer ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

void DestroyFrameCore(const FrameCore* core)
{
    // Null in an empty record, which does no harm because every pointer tested below is then null
    // too.
    Allocator* allocator = core->allocator;
    if (core->rayTable) {
        DestroyRayTable(core->rayTable, allocator);
    }
    if (core->frameBuffer) {
        allocator->Free(core->frameBuffer, FRAME_BUFFER_SIZE);
    }
    if (core->upsampleTable) {
        DestroyUpsampleTable(core->upsampleTable, allocator);
    }
    if (core->upsampleOffsets) {
        DestroyUpsampleOffsets(core->upsampleOffsets, allocator);
    }
    if (core->world) {
        DestroyWorld(core->world, allocator);
    }
}

void UpsampleStrip(void* stripJob)
{
    const StripJob* job = static_cast<const StripJob*>(stripJob);
    UpsampleCoreStrip(job->core, job->outputPixels, job->strip);
}
