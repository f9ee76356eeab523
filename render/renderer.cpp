// The renderer's lifecycle and its per-frame operation on the job system.
#include "render/renderer.h"

#include "core/heap_allocator.h"
#include "jobs/job_system.h"
#include "present/frame_surface.h"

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
    return CreateFrameCore(renderer, allocator, cameraState, CreateCoreUpsampleTable);
}

void DestroyRenderer(Renderer* renderer)
{
    DestroyFrameCore(renderer);
    if (renderer->jobSystem) {
        Stop(renderer->jobSystem);
        DestroyJobSystem(renderer->allocator, renderer->jobSystem);
    }
}

Renderer::~Renderer()
{
    DestroyRenderer(this);
}

bool RenderFrameBands(Renderer* renderer, uint64_t elapsedMicroseconds)
{
    BandJob bands[BAND_COUNT];
    bool quit = PrepareCoreBands(renderer, elapsedMicroseconds, bands);
    GdiFlush();
    Job jobs[BAND_COUNT];
    for (uint64_t k = 0; k < BAND_COUNT; ++k) {
        jobs[k] = {&bands[k], RenderBand};
    }
    RunBatch(renderer->jobSystem, jobs, BAND_COUNT);
    return quit;
}

void RenderFrame(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds)
{
    // Two batches, the workers and this thread taking their jobs off the job stack: the
    // bands, then, once the whole internal frame is drawn, the strips straight into the DIB
    // section's rows.
    if (RenderFrameBands(renderer, elapsedMicroseconds)) {
        PostQuitMessage(0);
    }
    StripJob strips[STRIP_COUNT];
    FillStripJobs(renderer, static_cast<uint8_t*>(surface->image.pixels), strips);
    Job jobs[STRIP_COUNT];
    for (uint64_t k = 0; k < STRIP_COUNT; ++k) {
        jobs[k] = {&strips[k], UpsampleStrip};
    }
    RunBatch(renderer->jobSystem, jobs, STRIP_COUNT);
}
