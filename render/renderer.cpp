// The renderer's lifecycle and its per-frame operation on the job system.
#include "render/renderer.h"

#include "core/heap_allocator.h"
#include "jobs/job_system.h"
#include "present/frame_surface.h"
#include "render/frame_steps.h"
#include "render/ray_caster.h"
#include "render/ray_table.h"
#include "render/upsample.h"
#include "render/voxel_world.h"

#include <windows.h>

ResultCode InitRenderer(Renderer* renderer, CameraState* cameraState)
{
    renderer->cameraState = cameraState;
    renderer->allocator = &DefaultAllocator;
    Allocator* allocator = renderer->allocator;

    JobSystem* jobSystem = static_cast<JobSystem*>(allocator->Allocate(sizeof(JobSystem), 8, nullptr));
    if (!jobSystem) {
        return RESULT_OUT_OF_MEMORY;
    }
    CreateJobSystem(jobSystem, allocator);
    renderer->jobSystem = jobSystem;
    ResultCode result = Start(jobSystem, RENDERER_WORKER_COUNT);
    if (result != RESULT_OK) {
        DestroyJobSystem(allocator, jobSystem);
        renderer->jobSystem = nullptr;
        return result;
    }

    result = CreateWorld(&renderer->world, allocator);
    if (result != RESULT_OK) {
        return result;
    }
    result = CreateRayTable(&renderer->rayTable, allocator, RENDERER_FIELD_OF_VIEW);
    if (result != RESULT_OK) {
        return result;
    }
    result = CreateUpsampleTable(&renderer->upsampleTable, allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT);
    if (result != RESULT_OK) {
        return result;
    }
    renderer->width = INTERNAL_WIDTH;
    renderer->height = INTERNAL_HEIGHT;
    renderer->frameBuffer = static_cast<uint8_t*>(allocator->Allocate(FRAME_BUFFER_SIZE, 1, nullptr));
    return renderer->frameBuffer ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

void DestroyRenderer(Renderer* renderer)
{
    Allocator* allocator = renderer->allocator;
    if (renderer->rayTable) {
        DestroyRayTable(renderer->rayTable, allocator);
    }
    if (renderer->frameBuffer) {
        allocator->Free(renderer->frameBuffer, FRAME_BUFFER_SIZE);
    }
    if (renderer->upsampleTable) {
        DestroyUpsampleTable(renderer->upsampleTable, allocator);
    }
    if (renderer->world) {
        DestroyWorld(renderer->world, allocator);
    }
    if (renderer->jobSystem) {
        Stop(renderer->jobSystem);
        DestroyJobSystem(allocator, renderer->jobSystem);
    }
}

Renderer::~Renderer()
{
    DestroyRenderer(this);
}

// The 32 bands as one batch: the workers and this thread take them off the job stack.
static void RenderBands(JobSystem* jobSystem, VoxelWorld* world, RayTable* rayTable, uint64_t width, uint64_t height,
                        uint64_t rowStride, uint8_t* pixels)
{
    BandJob bands[BAND_COUNT];
    Job jobs[BAND_COUNT];
    FillBandJobs(bands, world, rayTable, width, height, rowStride, pixels);
    for (uint64_t k = 0; k < BAND_COUNT; ++k) {
        jobs[k] = {&bands[k], RenderBand};
    }
    RunBatch(jobSystem, jobs, BAND_COUNT);
}

void RenderFrame(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds)
{
    if (PrepareFrame(renderer->world, renderer->rayTable, renderer->cameraState, renderer->allocator, elapsedMicroseconds)) {
        PostQuitMessage(0);
    }
    GdiFlush();
    RenderBands(renderer->jobSystem, renderer->world, renderer->rayTable, renderer->width, renderer->height,
                renderer->width * 4, renderer->frameBuffer);
    Upsample(renderer->upsampleTable, renderer->frameBuffer, static_cast<uint8_t*>(surface->image.pixels));
}
