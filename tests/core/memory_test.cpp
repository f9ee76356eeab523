// AlignUp, FillBytes, CopyBytes and AllocateParts.
#include "core/allocator.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

// Checks the memory helpers below the containers: rounding up to a power of two, filling and
// copying bytes, and laying out several parts in one allocation. The first three need no allocator
// and are run over small tables and buffers. The layout is judged by the size and alignment that a
// recording allocator saw and by the addresses written back into the parts. Such a block is freed
// as a whole, with the total size of its parts.
TEST(AlignUp, RoundsUpToPowersOfTwo)
{
    struct Case { uint64_t value, alignment, expected; };
    const Case cases[] = {{0, 1, 0}, {7, 1, 7}, {0, 8, 0}, {1, 8, 8}, {8, 8, 8}, {9, 8, 16}, {4097, 4096, 8192}};
    for (const Case& c : cases) {
        EXPECT_EQ(AlignUp(c.value, c.alignment), c.expected) << c.value << " to " << c.alignment;
    }
    alignas(16) uint8_t buffer[32];
    EXPECT_EQ(AlignUp(buffer + 1, 16), buffer + 16);
    EXPECT_EQ(AlignUp(buffer + 16, 16), buffer + 16);
}

TEST(FillBytes, FillsOnlyTheRangeAroundWordStores)
{
    alignas(4) uint8_t buffer[24];
    // Starts 0 to 3 cover every offset within a 4-byte word, and counts 0 to 16 every mix of
    // leading bytes, whole words and trailing bytes.
    for (uint64_t start = 0; start < 4; ++start) {
        for (uint64_t count = 0; count <= 16; ++count) {
            for (uint8_t& b : buffer) b = 0xEE;
            // Only the low byte of the fill value counts: 0x1A5 has to write 0xA5.
            EXPECT_EQ(FillBytes(buffer + start, 0x1A5, count), buffer + start);
            for (uint64_t i = 0; i < sizeof buffer; ++i) {
                bool inside = i >= start && i < start + count;
                ASSERT_EQ(buffer[i], inside ? 0xA5 : 0xEE) << "start " << start << " count " << count << " byte " << i;
            }
        }
    }
}

TEST(CopyBytes, CopiesAndReturnsDestination)
{
    uint8_t source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t destination[10] = {};
    EXPECT_EQ(CopyBytes(destination, source, 0), destination);
    EXPECT_EQ(destination[0], 0);
    EXPECT_EQ(CopyBytes(destination, source, 10), destination);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(destination[i], source[i]);
    // Backwards copy: a destination above an overlapping source comes out right.
    uint8_t overlap[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CopyBytes(overlap + 2, overlap, 6);
    // Copying from the front would have read bytes already overwritten and given 1, 2 repeated
    // four times.
    const uint8_t expected[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(overlap[i], expected[i]);
}

TEST(AllocateParts, LaysOutPartsInOneBlock)
{
    RecordingAllocator allocator;
    AllocationPart parts[2] = {{32, 8, nullptr}, {7, 1, nullptr}};
    void* block = AllocateParts(&allocator, parts, 2);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(allocator.calls.size(), 1u);
    // 32 + 7 = 39: the total is not rounded up to the block's alignment.
    EXPECT_EQ(allocator.calls[0].size, 39u);
    EXPECT_EQ(allocator.calls[0].alignment, 8u);
    EXPECT_EQ(parts[0].address, block);
    EXPECT_EQ(parts[1].address, static_cast<uint8_t*>(block) + 32);
    EXPECT_EQ(AllocationPartsSize(parts, 2), 39u);
    allocator.Free(block, AllocationPartsSize(parts, 2));

    // A later part with the larger alignment sets the block's alignment and is padded to it.
    AllocationPart padded[2] = {{5, 1, nullptr}, {12, 4, nullptr}};
    block = AllocateParts(&allocator, padded, 2);
    // The first part ends at 5, the next multiple of 4 is 8, and 8 + 12 = 20.
    EXPECT_EQ(allocator.calls.back().size, 20u);
    EXPECT_EQ(allocator.calls.back().alignment, 4u);
    EXPECT_EQ(padded[1].address, static_cast<uint8_t*>(block) + 8);
    allocator.Free(block, 20);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(AllocateParts, FailureNullsEveryPart)
{
    RecordingAllocator allocator;
    allocator.failAt = 0;
    // The addresses start as non-null markers, so the nulls expected below must have been written
    // by the failing call.
    AllocationPart parts[2] = {{16, 8, reinterpret_cast<void*>(1)}, {4, 1, reinterpret_cast<void*>(1)}};
    EXPECT_EQ(AllocateParts(&allocator, parts, 2), nullptr);
    EXPECT_EQ(parts[0].address, nullptr);
    EXPECT_EQ(parts[1].address, nullptr);
}
