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
    // `first` is an index into all calls, allocations included. Taking it just before the teardown
    // leaves out blocks freed during start-up, such as the scratch height field.
    for (size_t k = first; k < allocator.calls.size(); ++k) {
        if (allocator.calls[k].isFree) {
            sizes.push_back(allocator.calls[k].size);
        }
    }
    return sizes;
}

// The two forms of the upsample table as the frame core builds them: the blocks each takes.
struct UpsampleForm {
    const char* name;
    // Passed to CreateFrameCore, and also compared with CreateCoreUpsampleTable to tell which of
    // the core's two upsample pointers should be set.
    CoreUpsampleBuilder build;
    std::vector<uint64_t> blocks; // sizes, in the order they are given back
};

// The form with entries must stay first: StripsWriteTheUpsampledFrame takes its expected image
// from the first form, through core.upsampleTable. The block lists serve two tests, one for the
// sizes and order of the frees, the other for how many allocations the form makes.
std::vector<UpsampleForm> Forms()
{
    return {{"table with entries", CreateCoreUpsampleTable,
             {OUTPUT_LAYOUT.width * OUTPUT_LAYOUT.height * sizeof(UpsampleEntry), sizeof(UpsampleTable)}},
            {"separable table", CreateCoreUpsampleOffsets,
             {SeparableUpsampleBlockSize(OUTPUT_LAYOUT.width, OUTPUT_LAYOUT.height)}}};
}

TEST(FrameCore, BuildsEveryPartAndGivesThemBackInOrder)
{
    for (const UpsampleForm& form : Forms()) {
        RecordingAllocator allocator;
        CameraState camera = {};
        FrameCore core;
        ASSERT_EQ(CreateFrameCore(&core, &allocator, &camera, form.build), RESULT_OK) << form.name;
        EXPECT_EQ(core.allocator, &allocator);
        EXPECT_EQ(core.cameraState, &camera);
        ASSERT_NE(core.world, nullptr);
        ASSERT_NE(core.rayTable, nullptr);
        ASSERT_NE(core.frameBuffer, nullptr);
        EXPECT_EQ(core.rayTable->width, INTERNAL_WIDTH);
        EXPECT_EQ(core.rayTable->height, INTERNAL_HEIGHT);
        // One form of the upsample table, from the internal frame to the output image.
        if (form.build == CreateCoreUpsampleTable) {
            ASSERT_NE(core.upsampleTable, nullptr);
            EXPECT_EQ(core.upsampleOffsets, nullptr);
            EXPECT_EQ(core.upsampleTable->width, OUTPUT_LAYOUT.width);
            EXPECT_EQ(core.upsampleTable->height, OUTPUT_LAYOUT.height);
            EXPECT_EQ(core.upsampleTable->stride, OUTPUT_LAYOUT.stride);
        } else {
            ASSERT_NE(core.upsampleOffsets, nullptr);
            EXPECT_EQ(core.upsampleTable, nullptr);
            const UpsampleOffsets& offsets = *core.upsampleOffsets;
            EXPECT_EQ(offsets.output.width, OUTPUT_LAYOUT.width);
            EXPECT_EQ(offsets.output.height, OUTPUT_LAYOUT.height);
            EXPECT_EQ(offsets.output.stride, OUTPUT_LAYOUT.stride);
            EXPECT_EQ(offsets.source.width, INTERNAL_LAYOUT.width);
            EXPECT_EQ(offsets.source.height, INTERNAL_LAYOUT.height);
            EXPECT_EQ(offsets.source.stride, INTERNAL_LAYOUT.stride);
        }
        size_t teardown = allocator.calls.size();

        DestroyFrameCore(&core);
        EXPECT_EQ(allocator.liveBlocks, 0) << form.name;
        EXPECT_EQ(allocator.liveBytes, 0) << form.name;
        // Ray table (one block), frame buffer, the upsample table's blocks, world.
        std::vector<uint64_t> freed = FreedSizes(allocator, teardown);
        // The ray table's size is copied from the result, so the comparison fixes only its place
        // at the front. If nothing was freed, 0 stands there and the lists differ in length.
        std::vector<uint64_t> expected = {freed.empty() ? 0 : freed[0], FRAME_BUFFER_SIZE};
        expected.insert(expected.end(), form.blocks.begin(), form.blocks.end());
        expected.push_back(sizeof(VoxelWorld));
        EXPECT_EQ(freed, expected) << form.name;
        // A lower bound for the size left open above: 12 bytes of direction for each internal
        // pixel.
        EXPECT_GE(freed[0], INTERNAL_WIDTH * INTERNAL_HEIGHT * 12);
    }
}

TEST(FrameCore, AFailedStepLeavesTheStepsBeforeItForTheTeardown)
{
    // Allocations in order: world, its scratch height field, ray table, the upsample table's
    // blocks, frame buffer. A refused height field leaves an empty world, not a failure.
    struct Step {
        ResultCode result;
        // Which parts the core must still hold after the failure; the others must be null.
        bool world, rayTable, upsampleTable, frameBuffer;
    };
    for (const UpsampleForm& form : Forms()) {
        // The index in this list is the number of the refused allocation, counted from 0. Index 1
        // is the height field, the one refusal after which the start goes on.
        std::vector<Step> steps = {{RESULT_OUT_OF_MEMORY, false, false, false, false},
                                   {RESULT_OK, true, true, true, true},
                                   {RESULT_OUT_OF_MEMORY, true, false, false, false}};
        // One step for each block of the form. With two blocks, refusing either must leave the
        // core with no upsample table at all, not half of one.
        for (size_t k = 0; k < form.blocks.size(); ++k) {
            steps.push_back({RESULT_OUT_OF_MEMORY, true, true, false, false});
        }
        // The frame buffer comes last, at index 4 for the separable table (one block) and index 5
        // for the table with entries (two blocks).
        steps.push_back({RESULT_OUT_OF_MEMORY, true, true, true, false});
        for (int64_t failAt = 0; failAt < static_cast<int64_t>(steps.size()); ++failAt) {
            const Step& c = steps[failAt];
            RecordingAllocator allocator;
            allocator.failAt = failAt;
            CameraState camera = {};
            FrameCore core;
            EXPECT_EQ(CreateFrameCore(&core, &allocator, &camera, form.build), c.result) << form.name << " " << failAt;
            // These pointers are read even when the very first allocation was refused, so
            // CreateFrameCore has to leave them null for the steps it never reached.
            EXPECT_EQ(core.world != nullptr, c.world) << form.name << " " << failAt;
            EXPECT_EQ(core.rayTable != nullptr, c.rayTable) << form.name << " " << failAt;
            // Either pointer counts, as each form sets only its own.
            EXPECT_EQ(core.upsampleTable || core.upsampleOffsets, c.upsampleTable) << form.name << " " << failAt;
            EXPECT_EQ(core.frameBuffer != nullptr, c.frameBuffer) << form.name << " " << failAt;
            // The teardown has to cope with a core built only part of the way, and must give back
            // exactly what the finished steps took.
            DestroyFrameCore(&core);
            EXPECT_EQ(allocator.liveBlocks, 0) << form.name << " " << failAt;
            // The refused call is counted too, so a start that stops at allocation 2 has made 3.
            // After a refused height field the start runs to its end: 5 allocations with the
            // separable table, 6 with entries.
            EXPECT_EQ(allocator.allocateCount, failAt == 1 ? static_cast<int64_t>(steps.size()) : failAt + 1)
                << form.name << ": steps after the failure ran";
        }
    }
}

TEST(FrameCore, StripsWriteTheUpsampledFrame)
{
    // Either form, strip by strip in reverse order: the words Upsample writes with the
    // table's entries.
    std::vector<uint8_t> expected;
    for (const UpsampleForm& form : Forms()) {
        RecordingAllocator allocator;
        CameraState camera = {};
        FrameCore core;
        ASSERT_EQ(CreateFrameCore(&core, &allocator, &camera, form.build), RESULT_OK);
        for (uint64_t i = 0; i < FRAME_BUFFER_SIZE; ++i) {
            // A repeatable pattern in which neighbouring bytes differ, so reading a wrong row or
            // column changes the output. The product is 64 bits wide and its bits 13 to 20 are
            // kept: bytes 0, 1 and 2 become 0, 187 and 119.
            core.frameBuffer[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        }
        // Both images start from the same fill, so a pixel that only one of the two ways writes
        // shows up as a difference.
        std::vector<uint8_t> output(OUTPUT_IMAGE_SIZE, 0xAB);
        // True only for the first form, whose whole-frame Upsample sets the image that the strips
        // are held to.
        if (expected.empty()) {
            Upsample(core.upsampleTable, core.frameBuffer, output.data());
            expected = output;
        } else {
            // The test comes before the decrement, so the body sees STRIP_COUNT - 1 down to 0 and
            // the unsigned counter is never used after it wraps. Going backwards would expose a
            // strip that relies on an earlier one.
            for (uint64_t strip = STRIP_COUNT; strip-- > 0;) {
                UpsampleCoreStrip(&core, output.data(), strip);
            }
            // Compared inside EXPECT_TRUE so that a mismatch does not print the images' bytes.
            EXPECT_TRUE(output == expected) << form.name;
        }
        DestroyFrameCore(&core);
    }
}

TEST(FrameCore, BandsCoverTheInternalFrameWithTheFastestRenderer)
{
    RecordingAllocator allocator;
    CameraState camera = {};
    FrameCore core;
    ASSERT_EQ(CreateFrameCore(&core, &allocator, &camera, CreateCoreUpsampleOffsets), RESULT_OK);
    BandJob bands[BAND_COUNT];
    FillCoreBands(&core, bands);
    EXPECT_EQ(bands[0].firstRow, 0u);
    // endRow is one past the last row, so the last band ends at the height itself.
    EXPECT_EQ(bands[BAND_COUNT - 1].endRow, INTERNAL_HEIGHT);
    for (const BandJob& band : bands) {
        EXPECT_EQ(band.world, core.world);
        EXPECT_EQ(band.rayTable, core.rayTable);
        EXPECT_EQ(band.width, INTERNAL_WIDTH);
        EXPECT_EQ(band.rowStride, INTERNAL_STRIDE);
        // Every band holds the start of the whole buffer, not of its own rows; RenderBand finds a
        // row from its number and the stride.
        EXPECT_EQ(band.pixels, core.frameBuffer);
        EXPECT_EQ(band.renderRow, FastestRowRenderer());
    }
    // The bands only borrow the core's world, ray table and buffer, so they must not be used after
    // this.
    DestroyFrameCore(&core);
}

} // namespace
