// ArenaAllocator: the strict fit rule, alignment gaps, chained blocks, refusals and Release.
#include "core/arena.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

// An arena over a 64-byte buffer aligned to 16, its parent recording every call.
struct ArenaTest : testing::Test {
    RecordingAllocator parent;
    alignas(16) uint8_t buffer[64];
    ArenaAllocator arena;

    // Runs before each test body, so every test starts with the whole buffer free and no recorded
    // calls. The 1024 is the least data space that a chained block gets.
    void SetUp() override { SetUpArena(arena, &parent, 1024, buffer, sizeof buffer); }
    void TearDown() override
    {
        // The chained blocks have to go back to the parent before its live count is read. A test
        // that calls Release itself must leave the arena in a state where this second call works.
        Release(arena);
        EXPECT_EQ(parent.liveBlocks, 0);
    }
};

TEST_F(ArenaTest, SetUpDescribesTheBufferWithoutAllocating)
{
    EXPECT_EQ(arena.firstBlock.next, nullptr);
    EXPECT_EQ(arena.firstBlock.begin, buffer);
    EXPECT_EQ(arena.firstBlock.end, buffer + 64);
    EXPECT_EQ(arena.cursor, buffer);
    // The arena points into itself: current holds the address of its own firstBlock. An arena that
    // is copied or moved after SetUpArena would still point at the old object.
    EXPECT_EQ(arena.current, &arena.firstBlock);
    EXPECT_TRUE(parent.calls.empty());
}

TEST_F(ArenaTest, ServesFromTheBufferWhileOneByteStaysFree)
{
    uint8_t* end = nullptr;
    EXPECT_EQ(arena.Allocate(60, 1, &end), buffer);
    EXPECT_EQ(end, buffer + 60);
    EXPECT_EQ(arena.Allocate(3, 1, &end), buffer + 60);
    EXPECT_EQ(end, buffer + 63);
    EXPECT_TRUE(parent.calls.empty());

    // One byte left: a one-byte request would use it exactly, so it opens a block.
    void* next = arena.Allocate(1, 1, &end);
    // Only 63 of the 64 bytes are used, yet the parent is asked, because a request has to end
    // before the block's end, not on it.
    ASSERT_EQ(parent.calls.size(), 1u);
    EXPECT_NE(next, buffer + 63);
    EXPECT_EQ(end, static_cast<uint8_t*>(next) + 1);
}

TEST_F(ArenaTest, RequestOfTheWholeBufferOpensABlock)
{
    arena.Allocate(64, 1, nullptr);
    EXPECT_EQ(parent.calls.size(), 1u);
    // The cursor would also stand 64 bytes past the start if the buffer had served the request.
    // The call count above is what tells the two cases apart.
    EXPECT_EQ(arena.cursor - arena.current->begin, 64);
}

TEST_F(ArenaTest, AlignmentSkipsToTheNextMultiple)
{
    // These 4 bytes put the cursor off every larger alignment. The 16-aligned request below then
    // skips bytes 4 to 15, and no later request gets them back.
    arena.Allocate(4, 1, nullptr);
    uint8_t* end = nullptr;
    EXPECT_EQ(arena.Allocate(8, 16, &end), buffer + 16);
    EXPECT_EQ(end, buffer + 24);
    // The cursor is at 24, already even, so there is no gap. The next byte moves it to 27, and the
    // 4-aligned request skips one byte to 28 and ends at 32.
    EXPECT_EQ(arena.Allocate(2, 2, nullptr), buffer + 24);
    EXPECT_EQ(arena.Allocate(1, 1, nullptr), buffer + 26);
    EXPECT_EQ(arena.Allocate(4, 4, nullptr), buffer + 28);
    // The gap counts towards the fit: 32 bytes left, 16-aligned cursor, 31 fits, 32 does not.
    EXPECT_EQ(arena.Allocate(31, 16, nullptr), buffer + 32);
    EXPECT_TRUE(parent.calls.empty());
}

TEST_F(ArenaTest, NewBlocksHoldAtLeastTheMinimumOrSizePlusAlignment)
{
    struct Case { uint64_t size, alignment, dataSize; };
    // An alignment above the header's 8 is served by skipping into the data, which the
    // size + alignment bytes leave room for.
    const Case cases[] = {{100, 2, 1024}, {3 * 1024, 8, 3 * 1024 + 8}, {1020, 4, 1024}, {1021, 4, 1025},
                          {100, 4096, 4196}, {2000, 64, 2064}};
    // The data size is the larger of 1024 and size + alignment. The pair 1020 and 1021 with
    // alignment 4 sits on the boundary: 1024 still equals the minimum, 1025 is the first size
    // above it.
    for (const Case& c : cases) {
        RecordingAllocator blockParent;
        ArenaAllocator small;
        // Eight bytes are too few for any size in the table, so the first request always reaches
        // blockParent. The fixture's arena covers the same buffer but serves nothing in this test.
        SetUpArena(small, &blockParent, 1024, buffer, 8);
        uint8_t* end = nullptr;
        uint8_t* result = static_cast<uint8_t*>(small.Allocate(c.size, c.alignment, &end));
        ASSERT_EQ(blockParent.calls.size(), 1u);
        const AllocationCall& call = blockParent.calls[0];
        EXPECT_EQ(call.size, sizeof(ArenaBlock) + c.dataSize) << c.size;
        EXPECT_EQ(call.alignment, 8u);

        // Header first, data right after it, the result aligned within the data.
        ArenaBlock* block = static_cast<ArenaBlock*>(call.pointer);
        EXPECT_EQ(small.current, block);
        EXPECT_EQ(small.firstBlock.next, block);
        EXPECT_EQ(block->next, nullptr);
        EXPECT_EQ(block->begin, static_cast<uint8_t*>(call.pointer) + sizeof(ArenaBlock));
        EXPECT_EQ(block->end, block->begin + c.dataSize);
        EXPECT_EQ(result, AlignUp(block->begin, c.alignment));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(result) % c.alignment, 0u) << c.alignment;
        // Skipping to an aligned address costs at most alignment - 1 bytes. For 100 bytes at 4096
        // that leaves at least 4196 - 4095 = 101, so the request fits wherever the block lies.
        EXPECT_LE(result + c.size, block->end);
        EXPECT_EQ(end, result + c.size);
        // TearDown releases only the fixture's arena, so this one is released here, while its
        // parent still exists.
        Release(small);
        EXPECT_EQ(blockParent.liveBlocks, 0);
    }
}

TEST_F(ArenaTest, LaterRequestsComeFromTheNewBlockOnly)
{
    // Leaves 24 bytes in the buffer, too few for the 30 that follow.
    arena.Allocate(40, 1, nullptr);
    uint8_t* big = static_cast<uint8_t*>(arena.Allocate(30, 1, nullptr));
    ASSERT_EQ(parent.calls.size(), 1u);
    // 24 bytes stay in the buffer, but the buffer is no longer current.
    uint8_t* small = static_cast<uint8_t*>(arena.Allocate(4, 1, nullptr));
    // The 4 bytes would have fitted in the buffer's remaining 24. Their place right behind the 30
    // shows that older blocks are not searched again.
    EXPECT_EQ(small, big + 30);
    EXPECT_EQ(parent.calls.size(), 1u);
}

TEST_F(ArenaTest, ParentRefusalLeavesTheArenaAsItWas)
{
    arena.Allocate(40, 1, nullptr);
    // The 40 bytes came from the buffer, so the parent has seen no call yet, and index 0 is the
    // block needed for the 100 bytes below.
    parent.failAt = 0;
    // A marker that is compared but never read through. Unlike null, it would also reveal a failed
    // call that writes null to end.
    uint8_t* end = reinterpret_cast<uint8_t*>(0x1234);
    EXPECT_EQ(arena.Allocate(100, 2, &end), nullptr);
    EXPECT_EQ(end, reinterpret_cast<uint8_t*>(0x1234));
    EXPECT_EQ(arena.cursor, buffer + 40);
    EXPECT_EQ(arena.current, &arena.firstBlock);
    EXPECT_EQ(arena.firstBlock.next, nullptr);
    // Still serves what fits.
    EXPECT_EQ(arena.Allocate(8, 8, nullptr), buffer + 40);
}

TEST_F(ArenaTest, FreeChangesNothing)
{
    void* block = arena.Allocate(16, 8, nullptr);
    arena.Free(block, 16);
    arena.Free(nullptr, 0);
    // A pointer inside an earlier allocation with a size larger than the buffer: neither argument
    // has any effect.
    arena.Free(buffer + 3, 99);
    // Even the latest allocation is not taken back, so its 16 bytes stay used until Release.
    EXPECT_EQ(arena.cursor, buffer + 16);
    EXPECT_EQ(arena.Allocate(8, 8, nullptr), buffer + 16);
    EXPECT_TRUE(parent.calls.empty());
}

TEST_F(ArenaTest, ReleaseFreesChainedBlocksOldestFirst)
{
    // Nothing is chained yet, and the buffer is the caller's, so the parent gets no Free.
    Release(arena);
    EXPECT_TRUE(parent.calls.empty());

    arena.Allocate(2000, 8, nullptr);
    // The first block has 2008 data bytes with 2000 used, so 1500 more need a second block of
    // 1508.
    arena.Allocate(1500, 8, nullptr);
    ASSERT_EQ(parent.calls.size(), 2u);
    void* older = parent.calls[0].pointer;
    void* newer = parent.calls[1].pointer;
    // The link lives in the older block's header, so it has to be read before Release gives that
    // memory back.
    EXPECT_EQ(static_cast<ArenaBlock*>(older)->next, newer);
    Release(arena);
    ASSERT_EQ(parent.calls.size(), 4u);
    EXPECT_TRUE(parent.calls[2].isFree);
    EXPECT_EQ(parent.calls[2].pointer, older);
    // Free is told the full size that was allocated, header included, not just the data size.
    EXPECT_EQ(parent.calls[2].size, sizeof(ArenaBlock) + 2008);
    EXPECT_EQ(parent.calls[3].pointer, newer);
    EXPECT_EQ(parent.calls[3].size, sizeof(ArenaBlock) + 1508);
    EXPECT_EQ(parent.liveBlocks, 0);
    SetUpArena(arena, &parent, 1024, buffer, sizeof buffer); // for TearDown's Release
}
