// The Renderer: everything the voxel renderer keeps from one frame to the next.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "render/frame_core.h"

struct FrameSurface;
struct JobSystem;

constexpr uint64_t RENDERER_WORKER_COUNT = 7;   // eight threads with the main thread

// Used on the main thread only. The pointer fields start null (their initialisers below),
// so that the destructor can release whatever a failed initialisation left behind.
struct Renderer {
    Allocator* allocator = nullptr;
    RayTable* rayTable = nullptr;
    UpsampleTable* upsampleTable = nullptr;
    VoxelWorld* world = nullptr;
    JobSystem* jobSystem = nullptr;
    CameraState* cameraState = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;
    uint8_t* frameBuffer = nullptr;

    ~Renderer();
};

// Builds the job system with its workers, then the frame core (world, ray table, upsample
// table, frame buffer), in that order. On failure returns the first failing step's code with
// the steps before it left in place for the destructor.
ResultCode InitRenderer(Renderer* renderer, CameraState* cameraState);

// Releases what InitRenderer built, whatever state it left; runs as the destructor.
void DestroyRenderer(Renderer* renderer);

// One frame: advances the demo clock and timeline, moves camera and light, ray-casts the
// internal frame on all threads and upsamples it into the surface's pixels.
void RenderFrame(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds);

// The renderer's parts as the portable frame core sees them: the Renderer keeps them in
// fields of its own, in its own order, and adds the job system.
inline FrameCore RendererCore(const Renderer* renderer)
{
    return {renderer->allocator, renderer->cameraState, renderer->world, renderer->rayTable, renderer->upsampleTable,
            renderer->frameBuffer};
}
