// The portable frame core: start-up and teardown.
#include "render/frame_core.h"

#include "render/ray_caster.h"

// Builds and takes down what a frame draws from, all through the one allocator kept in the record.
// Each builder is handed the address of its field in the record, so a failing step returns at once
// without unwinding. The same record then goes to the teardown, which tells from the null pointers
// what there is to release.
ResultCode CreateFrameCore(FrameCore* core, Allocator* allocator, CameraState* camera,
                           UpsampleTableBuilder buildUpsample)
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
    result = buildUpsample(&core->upsampleTable, allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT);
    if (result != RESULT_OK) {
        return result;
    }
    core->width = INTERNAL_LAYOUT.width;
    core->height = INTERNAL_LAYOUT.height;
    core->frameBuffer = static_cast<uint8_t*>(allocator->Allocate(FRAME_BUFFER_SIZE, 1, nullptr));
    return core->frameBuffer ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

void DestroyFrameCore(const FrameCore* core)
{
    Allocator* allocator = core->allocator;
    if (core->rayTable) {
        DestroyRayTable(core->rayTable, allocator);
    }
    if (core->frameBuffer) {
        allocator->Free(core->frameBuffer, FRAME_BUFFER_SIZE);
    }
    if (core->upsampleTable) {
        // Both forms share one pointer type and the record does not say which builder ran, so the
        // table itself is asked which of the two functions must release it.
        if (SeparableOffsets(core->upsampleTable)) {
            DestroySeparableUpsampleTable(core->upsampleTable, allocator);
        } else {
            DestroyUpsampleTable(core->upsampleTable, allocator);
        }
    }
    if (core->world) {
        DestroyWorld(core->world, allocator);
    }
}
