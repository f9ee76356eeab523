// The surface and paint-target pools: one block each from DefaultAllocator, a stack of free slots.
#include "present/surface_pools.h"

#include "core/heap_allocator.h"

// Hands out frame surfaces and paint targets from two fixed pools, without an allocation per
// object. In each pool, used is both the number of slots handed out and the position of the next
// free pointer, so acquiring reads and steps up while releasing steps down and writes.
constinit SurfacePool* surfacePool = nullptr;
constinit PaintTargetPool* paintTargetPool = nullptr;

// Both pools have the same fields: slots, freeSlots, used.
template <typename Pool>
static bool CreatePool(Pool** location, uint64_t capacity)
{
    Pool* pool = static_cast<Pool*>(DefaultAllocator.Allocate(sizeof(Pool), 8, nullptr));
    if (!pool) {
        return false;
    }
    pool->used = 0;
    // Only the pointer stack is filled; the slots stay uninitialised, so whoever acquires one must
    // set its fields.
    for (uint64_t i = 0; i < capacity; ++i) {
        pool->freeSlots[i] = &pool->slots[i];
    }
    *location = pool;
    return true;
}

template <typename Pool>
static void DestroyPool(Pool** location)
{
    if (*location) {
        DefaultAllocator.Free(*location, sizeof(Pool));
        *location = nullptr;
    }
}

bool CreatePaintTargetPool()
{
    return CreatePool(&paintTargetPool, PAINT_TARGET_POOL_CAPACITY);
}

bool CreateSurfacePool()
{
    return CreatePool(&surfacePool, SURFACE_POOL_CAPACITY);
}

void DestroyPaintTargetPool()
{
    DestroyPool(&paintTargetPool);
}

void DestroySurfacePool()
{
    DestroyPool(&surfacePool);
}

FrameSurface* AcquireSurface()
{
    if (!surfacePool || surfacePool->used == SURFACE_POOL_CAPACITY) {
        return nullptr;
    }
    return surfacePool->freeSlots[surfacePool->used++];
}

void ReleaseSurface(FrameSurface* surface)
{
    // Slots may come back in any order. With slots 0 and 1 out, releasing slot 0 lowers used to 1
    // and stores it at position 1, where the next acquire finds it. The pool must exist and used
    // be at least 1.
    surfacePool->freeSlots[--surfacePool->used] = surface;
}

PaintTarget* AcquirePaintTarget()
{
    if (!paintTargetPool || paintTargetPool->used == PAINT_TARGET_POOL_CAPACITY) {
        return nullptr;
    }
    return paintTargetPool->freeSlots[paintTargetPool->used++];
}

void ReleasePaintTarget(PaintTarget* target)
{
    paintTargetPool->freeSlots[--paintTargetPool->used] = target;
}
