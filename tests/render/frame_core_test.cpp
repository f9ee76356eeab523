// The frame core's start-up and teardown: built in order, given back in order, whatever fails.
#include "render/frame_core.h"

#include "render/ray_caster.h"
#include "render/ray_table.h"
#include "render/voxel_world.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sizes of the blocks given back from call `first` on, in order.
std::vector<uint64_t> FreedSizes(const RecordingAllocator& allocator, size_t first)
{
    std::vector<uint64_t> sizes;
    for (size_t k = first; k < allocator.calls.size(); ++k) {
        if (allocator.calls[k].isFree) {
            sizes.push_back(allocator.calls[k].size);
        }
    }
    return sizes;
}

TEST(FrameCore, BuildsEveryPartAndGivesThemBackInOrder)
{
    RecordingAllocator allocator;
    CameraState camera = {};
    FrameCore core;
    ASSERT_EQ(CreateFrameCore(&core, &allocator, &camera), RESULT_OK);
    EXPECT_EQ(core.allocator, &allocator);
    EXPECT_EQ(core.camera, &camera);
    ASSERT_NE(core.world, nullptr);
    ASSERT_NE(core.rayTable, nullptr);
    ASSERT_NE(core.upsampleTable, nullptr);
    ASSERT_NE(core.frameBuffer, nullptr);
    EXPECT_EQ(core.rayTable->width, INTERNAL_WIDTH);
    EXPECT_EQ(core.rayTable->height, INTERNAL_HEIGHT);
    EXPECT_EQ(core.upsampleTable->width, OUTPUT_LAYOUT.width);
    EXPECT_EQ(core.upsampleTable->height, OUTPUT_LAYOUT.height);
    size_t teardown = allocator.calls.size();

    DestroyFrameCore(&core);
    EXPECT_EQ(allocator.liveBlocks, 0);
    // Ray table (one block), frame buffer, upsample entries and record, world.
    std::vector<uint64_t> freed = FreedSizes(allocator, teardown);
    ASSERT_EQ(freed.size(), 5u);
    EXPECT_GE(freed[0], INTERNAL_WIDTH * INTERNAL_HEIGHT * 12);
    EXPECT_EQ(freed[1], FRAME_BUFFER_SIZE);
    EXPECT_EQ(freed[2], OUTPUT_LAYOUT.width * OUTPUT_LAYOUT.height * sizeof(UpsampleEntry));
    EXPECT_EQ(freed[3], sizeof(UpsampleTable));
    EXPECT_EQ(freed[4], sizeof(VoxelWorld));
}

TEST(FrameCore, AFailedStepLeavesTheStepsBeforeItForTheTeardown)
{
    // Allocations in order: world, its scratch height field, ray table, upsample record and
    // entries, frame buffer. A refused height field leaves an empty world, not a failure.
    struct Case {
        int64_t failAt;
        ResultCode result;
        bool world, rayTable, upsampleTable, frameBuffer;
    };
    const Case cases[] = {
        {0, RESULT_OUT_OF_MEMORY, false, false, false, false},
        {1, RESULT_OK, true, true, true, true},
        {2, RESULT_OUT_OF_MEMORY, true, false, false, false},
        {3, RESULT_OUT_OF_MEMORY, true, true, false, false},
        {4, RESULT_OUT_OF_MEMORY, true, true, false, false},
        {5, RESULT_OUT_OF_MEMORY, true, true, true, false},
    };
    for (const Case& c : cases) {
        RecordingAllocator allocator;
        allocator.failAt = c.failAt;
        CameraState camera = {};
        FrameCore core;
        EXPECT_EQ(CreateFrameCore(&core, &allocator, &camera), c.result) << c.failAt;
        EXPECT_EQ(core.world != nullptr, c.world) << c.failAt;
        EXPECT_EQ(core.rayTable != nullptr, c.rayTable) << c.failAt;
        EXPECT_EQ(core.upsampleTable != nullptr, c.upsampleTable) << c.failAt;
        EXPECT_EQ(core.frameBuffer != nullptr, c.frameBuffer) << c.failAt;
        DestroyFrameCore(&core);
        EXPECT_EQ(allocator.liveBlocks, 0) << c.failAt;
        EXPECT_EQ(allocator.allocateCount, c.failAt == 1 ? 6 : c.failAt + 1) << "steps after the failure ran";
    }
}

TEST(FrameCore, BandsCoverTheInternalFrameWithTheFastestRenderer)
{
    RecordingAllocator allocator;
    CameraState camera = {};
    FrameCore core;
    ASSERT_EQ(CreateFrameCore(&core, &allocator, &camera), RESULT_OK);
    BandJob bands[BAND_COUNT];
    FillCoreBands(&core, bands);
    EXPECT_EQ(bands[0].firstRow, 0u);
    EXPECT_EQ(bands[BAND_COUNT - 1].endRow, INTERNAL_HEIGHT);
    for (const BandJob& band : bands) {
        EXPECT_EQ(band.world, core.world);
        EXPECT_EQ(band.rayTable, core.rayTable);
        EXPECT_EQ(band.width, INTERNAL_WIDTH);
        EXPECT_EQ(band.rowStride, INTERNAL_STRIDE);
        EXPECT_EQ(band.pixels, core.frameBuffer);
        EXPECT_EQ(band.renderRow, FastestRowRenderer());
    }
    DestroyFrameCore(&core);
}

} // namespace
