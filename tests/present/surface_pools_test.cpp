// The surface and paint-target pools: creation, failure, slot order and exhaustion.
#include "present/surface_pools.h"

#include "tests/support/platform_stand_ins.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Checks two global fixed-size pools, surfacePool and paintTargetPool, through their create,
// acquire, release and destroy functions. Each test builds the pools it needs and looks into their
// used count and slots directly. TearDown destroys both even when an ASSERT ends a test early, so
// the next test starts with no pool. It also runs after tests that created one pool, or already
// destroyed them, and so relies on destroying an absent pool doing nothing.
class PoolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DestroySurfacePool();
        DestroyPaintTargetPool();
    }
};

TEST_F(PoolTest, NewPoolsHandOutSlotZeroFirst)
{
    ASSERT_TRUE(CreatePaintTargetPool());
    ASSERT_TRUE(CreateSurfacePool());
    ASSERT_NE(paintTargetPool, nullptr);
    ASSERT_NE(surfacePool, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(paintTargetPool) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(surfacePool) % 8, 0u);
    EXPECT_EQ(paintTargetPool->used, 0u);
    EXPECT_EQ(surfacePool->used, 0u);
    // A new free list holds the slots in index order, which fits slot 0 being the first one handed
    // out below.
    for (uint64_t i = 0; i < PAINT_TARGET_POOL_CAPACITY; ++i) {
        EXPECT_EQ(paintTargetPool->freeSlots[i], &paintTargetPool->slots[i]);
    }
    for (uint64_t i = 0; i < SURFACE_POOL_CAPACITY; ++i) {
        EXPECT_EQ(surfacePool->freeSlots[i], &surfacePool->slots[i]);
    }
    EXPECT_EQ(AcquirePaintTarget(), &paintTargetPool->slots[0]);
    EXPECT_EQ(AcquireSurface(), &surfacePool->slots[0]);
}

TEST_F(PoolTest, RefusedAllocationLeavesNoPool)
{
    PlatformStandIns platform;
    // One plan covers both creations: each asks the heap once and is refused, which gives the two
    // failures counted below.
    platform.calls.plans.push_back({CALL_HEAP_ALLOC, 0, ERROR_NOT_ENOUGH_MEMORY, 0, EVERY_LATER_CALL});
    bool paintTargetsCreated = CreatePaintTargetPool();
    bool surfacesCreated = CreateSurfacePool();
    // The results are kept in locals and checked only after this, so the checks themselves run
    // without the refusing heap.
    platform.Restore();
    EXPECT_EQ(platform.calls.failures, 2);
    EXPECT_TRUE(NothingHeld(platform.ledger));
    EXPECT_FALSE(paintTargetsCreated);
    EXPECT_FALSE(surfacesCreated);
    EXPECT_EQ(paintTargetPool, nullptr);
    EXPECT_EQ(surfacePool, nullptr);
    // Nothing to hand out without a pool, and nothing to destroy.
    EXPECT_EQ(AcquirePaintTarget(), nullptr);
    EXPECT_EQ(AcquireSurface(), nullptr);
    DestroyPaintTargetPool();
    DestroySurfacePool();
}

TEST_F(PoolTest, DestroyClearsThePointerOnce)
{
    ASSERT_TRUE(CreateSurfacePool());
    ASSERT_TRUE(CreatePaintTargetPool());
    AcquireSurface(); // a slot still out does not matter
    DestroySurfacePool();
    DestroyPaintTargetPool();
    EXPECT_EQ(surfacePool, nullptr);
    EXPECT_EQ(paintTargetPool, nullptr);
    // The second destroy meets a null pointer and must return quietly; TearDown then does the same
    // a third time.
    DestroySurfacePool();
    DestroyPaintTargetPool();
}

TEST_F(PoolTest, PaintTargetsRunOutAfterFourAndComeBackLastInFirstOut)
{
    ASSERT_TRUE(CreatePaintTargetPool());
    PaintTarget* taken[PAINT_TARGET_POOL_CAPACITY];
    for (uint64_t i = 0; i < PAINT_TARGET_POOL_CAPACITY; ++i) {
        taken[i] = AcquirePaintTarget();
        ASSERT_EQ(taken[i], &paintTargetPool->slots[i]);
    }
    // A failed acquire must not move the count: used is still the full capacity afterwards.
    EXPECT_EQ(AcquirePaintTarget(), nullptr);
    EXPECT_EQ(paintTargetPool->used, PAINT_TARGET_POOL_CAPACITY);

    // Slot 1 goes back first and slot 3 second, so used falls from 4 to 2. The next acquires
    // return 3, then 1, and the pool is empty again.
    ReleasePaintTarget(taken[1]);
    ReleasePaintTarget(taken[3]);
    EXPECT_EQ(paintTargetPool->used, 2u);
    EXPECT_EQ(AcquirePaintTarget(), taken[3]);
    EXPECT_EQ(AcquirePaintTarget(), taken[1]);
    EXPECT_EQ(AcquirePaintTarget(), nullptr);
}

TEST_F(PoolTest, SurfacesRunOutAfterThirtyTwo)
{
    ASSERT_TRUE(CreateSurfacePool());
    FrameSurface* first = AcquireSurface();
    FrameSurface* second = AcquireSurface();
    EXPECT_NE(first, second);
    ReleaseSurface(second);
    EXPECT_EQ(AcquireSurface(), second); // acquire, release, acquire: the same slot
    // Starts at 2 because slots 0 and 1 are still out as first and second.
    for (uint64_t i = 2; i < SURFACE_POOL_CAPACITY; ++i) {
        ASSERT_EQ(AcquireSurface(), &surfacePool->slots[i]);
    }
    EXPECT_EQ(AcquireSurface(), nullptr);
    // With every slot out, the one just released is the only one that can come back.
    ReleaseSurface(first);
    EXPECT_EQ(AcquireSurface(), first);
}

} // namespace
