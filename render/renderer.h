// The Renderer: everything the voxel renderer keeps from one frame to the next.
#pragma once

#include "core/result_code.h"
#include "render/frame_core.h"

struct FrameSurface;

struct JobSystem;

// The frame core with its job system: the workers and the main thread draw the bands. Used on
// the main thread only. The fields start null, so that the destructor can release whatever a
// failed initialisation left behind.
struct Renderer : FrameCore {
    JobSystem* jobSystem = nullptr;
    ~Renderer();
};

// Builds the job system with its RENDERER_WORKER_COUNT workers, then the frame core (world,
// ray table, upsample table with its entries, frame buffer), in that order. On failure
// returns the first failing step's code with the steps before it left in place for the
// destructor.
ResultCode InitRenderer(Renderer* renderer, CameraState* cameraState);

// Releases what InitRenderer built, whatever state it left; runs as the destructor.
void DestroyRenderer(Renderer* renderer);

// One frame: advances the demo clock and timeline, moves camera and light, ray-casts the
// internal frame on all threads, then upsamples it into the surface's pixels on all threads,
// strip by strip.
void RenderFrame(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds);

// RenderFrame's first half, also the bench's: the frame's steps, then the internal frame drawn
// on all threads. Returns true when the timeline asks to quit.
bool RenderFrameBands(Renderer* renderer, uint64_t elapsedMicroseconds);
