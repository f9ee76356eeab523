// HeapAllocator over the process heap: prefix, alignment, end, failure and Free.
#include "core/heap_allocator.h"

#include "tests/support/platform_stand_ins.h"

#include <gtest/gtest.h>
#include <windows.h>

// Exercises DefaultAllocator on the process heap and, in the last test, with one heap call made to
// fail. Results are judged by the returned pointer, the reported end and the number stored in the
// eight bytes before the block. That number has to be read while the block is still allocated, and
// each block is freed with the size it was requested with.
static uint64_t Prefix(void* pointer)
{
    return *reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(pointer) - 8);
}

TEST(HeapAllocator, AlignsEveryPowerOfTwoAndFreesIt)
{
    for (uint64_t alignment = 1; alignment <= 4096; alignment *= 2) {
        uint8_t* end = nullptr;
        void* block = DefaultAllocator.Allocate(100, alignment, &end);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_EQ(end, static_cast<uint8_t*>(block) + 100);
        EXPECT_GE(Prefix(block), 8u);
        // The prefix takes 8 bytes and alignment adds at most alignment - 1: exactly 8 for
        // alignment 1, 8 to 23 for 16.
        EXPECT_LE(Prefix(block), 8 + alignment - 1);
        FillBytes(block, 0x5A, 100);
        DefaultAllocator.Free(block, 100);
    }
}

TEST(HeapAllocator, ByteAlignmentSitsRightAfterThePrefix)
{
    void* block = DefaultAllocator.Allocate(10, 1, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Prefix(block), 8u);
    DefaultAllocator.Free(block, 10);
}

TEST(HeapAllocator, ZeroSizeGivesDistinctBlocks)
{
    uint8_t* end = nullptr;
    void* a = DefaultAllocator.Allocate(0, 8, &end);
    void* b = DefaultAllocator.Allocate(0, 8, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(end, a);
    DefaultAllocator.Free(a, 0);
    DefaultAllocator.Free(b, 0);
    DefaultAllocator.Free(nullptr, 0);
}

TEST(HeapAllocator, FailureLeavesEndUntouched)
{
    PlatformStandIns platform;
    platform.calls.plans.push_back({CALL_HEAP_ALLOC, 0, ERROR_NOT_ENOUGH_MEMORY});
    uint8_t* end = reinterpret_cast<uint8_t*>(0x1234);
    void* block = DefaultAllocator.Allocate(64, 16, &end);
    platform.Restore();
    // Shows that the planned failure was really used, so the null result comes from the refused
    // heap call.
    EXPECT_EQ(platform.calls.failures, 1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(end, reinterpret_cast<uint8_t*>(0x1234));
}
