// Whole frames of every scene, pinned by the SHA-256 of their internal and output bytes.
#include "render/demo_run.h"
#include "tests/support/recording_allocator.h"
#include "tools/sha256.h"

#include <gtest/gtest.h>

#include <string>

// The run of 10 ms frames from the start, with the frames to check on the way. Each digest
// covers the image bytes as they lie in memory. These are the pictures: a change to any of
// them changes what the demo shows.
TEST(FrameHashes, EveryScenePinned)
{
    struct Pinned {
        uint64_t frame;
        Fixed clock;
        int32_t scene;
        Vec3 camera;
        const char* internal;
        const char* output;
    };
    const Pinned pinned[] = {
        {1, 655, 0, {3931, 2358, 0},
         "922693127c4594c9fd6218bcb71978ff7207fdf21bc72b7e25e6751dba4793c2",
         "85af40621eb6dabdbdba956f760afedbc49c9ef71edc95e828401259fb902a03"},
        {1502, 983810, 1, {5904362, 3541716, 0},
         "4bf0a30205888c3a26958d9f0e2239decc16e617b307d9b08d5d9ef79c298aec",
         "d9df99f6ccd1a0ea17672a3034e48b867ec54bff31b45d92db99c54726cac95b"},
        {3500, 2292500, 2, {13758500, 8253000, 0},
         "01e22350253e3316d6906ae1094d60b975046b972eef48eb4eb830202cf85d3e",
         "275c61ed07d3d5d312781fae36a657311256d8857a211b385a4ab1dd92aa33b0"},
    };
    // The same pictures from either form of the upsample table.
    for (CoreUpsampleBuilder buildUpsample : {CreateCoreUpsampleTable, CreateCoreUpsampleOffsets}) {
        const char* form = buildUpsample == CreateCoreUpsampleTable ? "table with entries: " : "separable table: ";
        RecordingAllocator allocator;
        DemoRun run;
        ASSERT_EQ(CreateDemoRun(&run, &allocator, buildUpsample), RESULT_OK);
        uint64_t frame = 0;
        for (const Pinned& p : pinned) {
            while (frame < p.frame) {
                EXPECT_FALSE(PrepareDemoFrame(&run, 10000));
                ++frame;
            }
            DrawDemoFrame(&run);
            EXPECT_EQ(demoClock, p.clock) << "frame " << p.frame;
            EXPECT_EQ(sceneIndex, p.scene) << "frame " << p.frame;
            EXPECT_EQ(run.camera.position.x, p.camera.x) << "frame " << p.frame;
            EXPECT_EQ(run.camera.position.y, p.camera.y) << "frame " << p.frame;
            EXPECT_EQ(run.camera.position.z, p.camera.z) << "frame " << p.frame;
            char hex[SHA256_HEX_SIZE];
            Sha256Hex(run.core.frameBuffer, FRAME_BUFFER_SIZE, hex);
            EXPECT_EQ(std::string(hex), p.internal) << form << "internal image of frame " << p.frame;
            Sha256Hex(run.outputPixels, OUTPUT_IMAGE_SIZE, hex);
            EXPECT_EQ(std::string(hex), p.output) << form << "output image of frame " << p.frame;
        }
        DestroyDemoRun(&run);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}
