// The surface and paint-target pools: one block each from DefaultAllocator, a stack of free slots.
#include "present/surface_pools.h"

#include "core/heap_allocator.h"

// Hands out and takes back records from two fixed blocks, with the same templates serving both. In
// each block `used` splits the pointer stack: entries from it upward are free, and those below it
// are leftovers that nothing reads. A pool has to be created before an acquire can succeed, and it
// must still exist when its slots are released.
constinit SurfacePool* surfacePool = nullptr;
constinit PaintTargetPool* paintTargetPool = nullptr;

// The operations of both pools, on their shared shape.
template <typename Slot, uint64_t CAPACITY>
static bool CreatePool(SlotPool<Slot, CAPACITY>** location)
{
    using Pool = SlotPool<Slot, CAPACITY>;
    Pool* pool = static_cast<Pool*>(DefaultAllocator.Allocate(sizeof(Pool), 8, nullptr));
    if (!pool) {
        return false;
    }
    // Only the counter and the stack are written here, not the records, so whoever acquires a slot
    // fills it in. The first acquire returns slots[0].
    pool->used = 0;
    for (uint64_t i = 0; i < CAPACITY; ++i) {
        pool->freeSlots[i] = &pool->slots[i];
    }
    *location = pool;
    return true;
}

template <typename Slot, uint64_t CAPACITY>
static void DestroyPool(SlotPool<Slot, CAPACITY>** location)
{
    if (*location) {
        DefaultAllocator.Free(*location, sizeof(SlotPool<Slot, CAPACITY>));
        *location = nullptr;
    }
}

template <typename Slot, uint64_t CAPACITY>
static Slot* AcquireSlot(SlotPool<Slot, CAPACITY>* pool)
{
    if (!pool || pool->used == CAPACITY) {
        return nullptr;
    }
    return pool->freeSlots[pool->used++];
}

template <typename Slot, uint64_t CAPACITY>
static void ReleaseSlot(SlotPool<Slot, CAPACITY>* pool, Slot* slot)
{
    // Slots may come back in any order: with `used` at 3, the slot goes into freeSlots[2]
    // whichever entry it came from. The slot must be one currently handed out.
    pool->freeSlots[--pool->used] = slot;
}

bool CreatePaintTargetPool()
{
    return CreatePool(&paintTargetPool);
}

bool CreateSurfacePool()
{
    return CreatePool(&surfacePool);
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
    return AcquireSlot(surfacePool);
}

void ReleaseSurface(FrameSurface* surface)
{
    ReleaseSlot(surfacePool, surface);
}

PaintTarget* AcquirePaintTarget()
{
    return AcquireSlot(paintTargetPool);
}

void ReleasePaintTarget(PaintTarget* target)
{
    ReleaseSlot(paintTargetPool, target);
}
