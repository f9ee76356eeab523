// The Renderer: everything the voxel renderer keeps from one frame to the next.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"

struct CameraState;
struct FrameSurface;
struct JobSystem;
struct RayTable;
struct UpsampleTable;
struct VoxelWorld;

constexpr uint64_t RENDERER_WORKER_COUNT = 7;   // eight threads with the main thread
constexpr int32_t RENDERER_FIELD_OF_VIEW = 80026; // Fixed radians, about 69.96 degrees
constexpr uint64_t INTERNAL_WIDTH = 1024;
constexpr uint64_t INTERNAL_HEIGHT = 576;
constexpr uint64_t INTERNAL_STRIDE = 4096;
constexpr uint64_t FRAME_BUFFER_SIZE = INTERNAL_STRIDE * INTERNAL_HEIGHT;

// Used on the main thread only. The owner nulls the pointer fields before InitRenderer, so
// that the destructor can release whatever a failed initialisation left behind.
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

// Builds the job system with its workers, the world, the ray table, the upsample table and
// the frame buffer, in that order. On failure returns the first failing step's code with
// the steps before it left in place for the destructor.
ResultCode InitRenderer(Renderer* renderer, CameraState* cameraState);

// Releases what InitRenderer built, whatever state it left; runs as the destructor.
void DestroyRenderer(Renderer* renderer);

// One frame: advances the demo clock and timeline, moves camera and light, ray-casts the
// internal frame on all threads and upsamples it into the surface's pixels.
void RenderFrame(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds);
