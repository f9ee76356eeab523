// A run of the demo's frames: built from the demo's start, given back whole, whatever fails.
#include "render/demo_run.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {

struct Form {
    const char* name;
    CoreUpsampleBuilder buildUpsample;
    int64_t blocks; // world, its height field, ray table, the upsample table's, frame buffer, output
};
const Form FORMS[] = {{"table with entries", CreateCoreUpsampleTable, 7},
                      {"separable table", CreateCoreUpsampleOffsets, 6}};

TEST(DemoRun, StartsFromTheDemosStartAndGivesEverythingBack)
{
    for (const Form& form : FORMS) {
        // A run that ended in its last scene before this one: the new run starts afresh.
        demoClock = 40 * FIXED_ONE;
        demoClockStarted = true;
        sceneIndex = 2;
        RecordingAllocator allocator;
        DemoRun run;
        ASSERT_EQ(CreateDemoRun(&run, &allocator, form.buildUpsample), RESULT_OK) << form.name;
        EXPECT_EQ(demoClock, 0) << form.name;
        EXPECT_FALSE(demoClockStarted) << form.name;
        EXPECT_EQ(sceneIndex, 0) << form.name;
        EXPECT_EQ(run.core.cameraState, &run.camera) << form.name;
        EXPECT_EQ(run.camera.position.x | run.camera.position.y | run.camera.position.z, 0) << form.name;
        EXPECT_EQ(run.core.upsampleTable != nullptr, form.buildUpsample == CreateCoreUpsampleTable) << form.name;
        EXPECT_EQ(run.core.upsampleOffsets != nullptr, form.buildUpsample == CreateCoreUpsampleOffsets) << form.name;
        ASSERT_EQ(allocator.allocateCount, form.blocks) << form.name;
        const AllocationCall& output = allocator.calls.back();
        EXPECT_EQ(output.pointer, run.outputPixels) << form.name;
        EXPECT_EQ(output.size, OUTPUT_IMAGE_SIZE) << form.name;
        EXPECT_EQ(output.alignment, 16u) << form.name;

        // Everything back, the record empty, and an empty record left alone.
        DestroyDemoRun(&run);
        EXPECT_EQ(allocator.liveBlocks, 0) << form.name;
        EXPECT_EQ(allocator.liveBytes, 0) << form.name;
        EXPECT_EQ(run.core.allocator, nullptr) << form.name;
        EXPECT_EQ(run.outputPixels, nullptr) << form.name;
        size_t calls = allocator.calls.size();
        DestroyDemoRun(&run);
        EXPECT_EQ(allocator.calls.size(), calls) << form.name;
    }
}

TEST(DemoRun, ReleasesWhatItBuiltWhenABlockIsRefused)
{
    for (const Form& form : FORMS) {
        for (int64_t failAt = 0; failAt <= form.blocks; ++failAt) {
            RecordingAllocator allocator;
            allocator.failAt = failAt;
            DemoRun run;
            ResultCode result = CreateDemoRun(&run, &allocator, form.buildUpsample);
            if (failAt == 1 || failAt == form.blocks) {
                // Without heights the world is empty, not missing; past the last block nothing fails.
                EXPECT_EQ(result, RESULT_OK) << form.name << " " << failAt;
                DestroyDemoRun(&run);
            } else {
                EXPECT_EQ(result, RESULT_OUT_OF_MEMORY) << form.name << " " << failAt;
                EXPECT_EQ(run.core.allocator, nullptr) << form.name << " " << failAt << ": the record is not empty";
            }
            EXPECT_EQ(allocator.liveBlocks, 0) << form.name << " " << failAt;
            EXPECT_EQ(allocator.liveBytes, 0) << form.name << " " << failAt;
        }
    }
}

} // namespace
