// The fixed pools of frame surfaces and paint targets, each one block with a free-slot stack.
#pragma once

#include "platform/paint_target.h"
#include "present/frame_surface.h"

#include <stdint.h>

constexpr uint64_t SURFACE_POOL_CAPACITY = 32;
constexpr uint64_t PAINT_TARGET_POOL_CAPACITY = 4;

// The shape of both pools: `CAPACITY` records of `Slot`, and the stack of those not handed
// out, freeSlots[used] to freeSlots[CAPACITY - 1].
template <typename Slot, uint64_t CAPACITY>
struct SlotPool {
    Slot slots[CAPACITY];
    Slot* freeSlots[CAPACITY];
    uint64_t used;
};

using SurfacePool = SlotPool<FrameSurface, SURFACE_POOL_CAPACITY>;
using PaintTargetPool = SlotPool<PaintTarget, PAINT_TARGET_POOL_CAPACITY>;

// Null while the pool does not exist.
extern SurfacePool* surfacePool;
extern PaintTargetPool* paintTargetPool;

// False, with the pointer left null, when the block cannot be allocated.
bool CreatePaintTargetPool();
bool CreateSurfacePool();

// Return the block if there is one; slots still handed out are not looked at.
void DestroyPaintTargetPool();
void DestroySurfacePool();

// Null when every slot is in use or the pool does not exist. The slot released last is the
// next one handed out.
FrameSurface* AcquireSurface();
void ReleaseSurface(FrameSurface* surface);
PaintTarget* AcquirePaintTarget();
void ReleasePaintTarget(PaintTarget* target);
