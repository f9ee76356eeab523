// The fast walks against the cell-by-cell one: the demo's frames and generated worlds.
#include "render/cpu_features.h"
#include "render/demo_run.h"
#include "render/frame_steps.h"
#include "render/ray_caster.h"
#include "render/ray_caster_avx2.h"
#include "tests/support/recording_allocator.h"
#include "tests/support/walk_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the fast ray walks pixel by pixel with the slower reference walk. MatchesTheReference
// draws the reference image once, then runs the row renderers from RowRenderers and CastRay
// against it, reporting the first differing pixel of each. The tests feed it frames from demo
// runs, seeded random worlds, and cameras placed so that rays meet ties. A last test checks the
// processor detection that decides whether the AVX2 renderer takes part.
struct NamedRenderer {
    const char* name;
    RowRenderer renderRow;
};

// Every row renderer this processor runs.
std::vector<NamedRenderer> RowRenderers()
{
    std::vector<NamedRenderer> renderers = {{"portable", RenderRowPortable}};
    // The AVX2 renderer may be called only after this check, as its instructions fault on a
    // processor without them.
    if (CpuHasAvx2()) {
        renderers.push_back({"avx2", RenderRowAvx2});
    }
    return renderers;
}

void ReportDifference(const std::string& what, const char* walk, const PixelDifference& difference)
{
    // ADD_FAILURE does not end the test, so the remaining renderers are still compared. The
    // position prints in decimal, and std::hex then holds for both words.
    ADD_FAILURE() << what << ", " << walk << ": pixel " << difference.column << "," << difference.row << " is "
                  << std::hex << difference.word << ", the reference walk gives " << difference.expected;
}

// Every pixel of the table through every row renderer, and CastRay, against the reference
// walk. Reports the first pixel that differs for each; true when none does.
bool MatchesTheReference(const VoxelWorld* world, const RayTable* table, const std::string& what)
{
    std::vector<uint32_t> reference(table->width * table->height);
    DrawReference(world, table, reference.data());
    bool same = true;
    std::vector<uint8_t> line(4 * table->width + 1);
    for (const NamedRenderer& renderer : RowRenderers()) {
        PixelDifference difference = FirstDifference(world, table, renderer.renderRow, reference.data(), line.data());
        if (difference.found) {
            ReportDifference(what, renderer.name, difference);
            same = false;
        }
    }
    PixelDifference difference = FirstCastRayDifference(world, table, reference.data());
    if (difference.found) {
        ReportDifference(what, "CastRay", difference);
        same = false;
    }
    return same;
}

TEST(FastWalk, DrawsTheDemosFramesAsTheReferenceWalk)
{
    int32_t scenesSeen[3] = {};
    for (const WalkRun& run : WALK_DEMO_RUNS) {
        RecordingAllocator allocator;
        DemoRun demo;
        ASSERT_EQ(CreateDemoRun(&demo, &allocator, CreateCoreUpsampleOffsets), RESULT_OK);
        for (uint64_t k = 0; k < run.count; ++k) {
            // Frames that are not compared are prepared too, since the clock, scene and camera of
            // a later frame build on them.
            PrepareDemoFrame(&demo, run.frames[k].elapsedMicroseconds);
            if (run.frames[k].compare) {
                std::string what = "scene " + std::to_string(sceneIndex) + " at clock " + std::to_string(demoClock);
                ++scenesSeen[sceneIndex];
                EXPECT_TRUE(MatchesTheReference(demo.core.world, demo.core.rayTable, what));
            }
        }
        DestroyDemoRun(&demo);
    }
    for (int32_t scene = 0; scene < 3; ++scene) {
        // Without these counts, a scene that the runs no longer reach would go uncompared and the
        // test would still pass.
        EXPECT_EQ(scenesSeen[scene], WALK_FRAMES_PER_SCENE[scene]) << "scene " << scene;
    }
}

TEST(FastWalk, DrawsGeneratedWorldsAndCamerasAsTheReferenceWalk)
{
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
    std::vector<Vec3> directions(WALK_TRIAL_WIDTH * WALK_TRIAL_HEIGHT);
    RayTable table = {};
    // The table borrows the vector's memory, so the vector must outlive it and no table is
    // destroyed here.
    table.directions = directions.data();
    // Seeded once, before the loop, so a trial number in a failure message means the same world on
    // the next run.
    WalkRandom random = {WALK_TRIALS_SEED};
    for (int32_t trial = 0; trial < WALK_TRIAL_COUNT; ++trial) {
        SetUpWalkTrial(world, &table, &random);
        // Leaves the loop at the first failing trial instead of returning, so the world is still
        // destroyed below.
        if (!MatchesTheReference(world, &table, "trial " + std::to_string(trial))) {
            break;
        }
    }
    DestroyWorld(world, &allocator);
}

TEST(FastWalk, TiesInsideTheJumpOverTheEmptyLevelsGoAsInTheReferenceWalk)
{
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
    BuildWalkTieWorld(world);
    std::vector<Vec3> directions(WALK_TIE_WIDTH * WALK_TIE_HEIGHT);
    RayTable table = {};
    table.directions = directions.data();
    SetUpWalkTieTable(&table);
    for (Fixed quarterX = 0; quarterX < WALK_TIE_QUARTERS; ++quarterX) {
        for (Fixed quarterZ = 0; quarterZ < WALK_TIE_QUARTERS; ++quarterZ) {
            for (int32_t level : WALK_TIE_LEVELS) {
                // Only the position changes between cases; the directions set up above serve them
                // all.
                table.position = WalkTieCamera(quarterX, level, quarterZ);
                EXPECT_TRUE(MatchesTheReference(world, &table,
                                                "camera " + std::to_string(quarterX) + "/4, level " + std::to_string(level) +
                                                    " + " + std::to_string(quarterZ) + "/4"));
            }
        }
    }
    DestroyWorld(world, &allocator);
}

TEST(CpuHasAvx2, AgreesWithTheCompilersOwnCheck)
{
    // The builtin returns some nonzero int for yes, hence the comparison with 0. A wrong "no" from
    // CpuHasAvx2 would otherwise go unnoticed, as RowRenderers would just leave that renderer out.
    EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}

} // namespace
