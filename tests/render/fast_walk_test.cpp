// The fast walks against the cell-by-cell one: the demo's frames and generated worlds.
#include "render/cpu_features.h"
#include "render/frame_steps.h"
#include "render/ray_caster.h"
#include "render/ray_caster_avx2.h"
#include "tests/support/recording_allocator.h"
#include "tools/offline_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NamedRenderer {
    const char* name;
    RowRenderer renderRow;
};

// Every row renderer this processor runs.
std::vector<NamedRenderer> RowRenderers()
{
    std::vector<NamedRenderer> renderers = {{"portable", RenderRowPortable}};
    if (CpuHasAvx2()) {
        renderers.push_back({"avx2", RenderRowAvx2});
    }
    return renderers;
}

// Every pixel of the table through every row renderer, and CastRay, against the reference
// walk. Reports the first pixel that differs for each; true when none does.
bool MatchesTheReference(const VoxelWorld* world, const RayTable* table, const std::string& what)
{
    std::vector<uint32_t> reference(table->width * table->height);
    for (uint64_t row = 0; row < table->height; ++row) {
        for (uint64_t column = 0; column < table->width; ++column) {
            reference[row * table->width + column] = CastRayReference(world, table, column, row);
        }
    }
    bool same = true;
    std::vector<uint8_t> line(4 * table->width + 1);
    for (const NamedRenderer& renderer : RowRenderers()) {
        bool sameRows = true;
        for (uint64_t row = 0; row < table->height && sameRows; ++row) {
            renderer.renderRow(world, table, table->width, row, line.data() + 1); // at an odd address
            for (uint64_t column = 0; column < table->width && sameRows; ++column) {
                uint32_t word;
                __builtin_memcpy(&word, line.data() + 1 + 4 * column, 4);
                uint32_t expected = reference[row * table->width + column];
                if (word != expected) {
                    ADD_FAILURE() << what << ", " << renderer.name << ": pixel " << column << "," << row << " is " << std::hex
                                  << word << ", the reference walk gives " << expected;
                    sameRows = false;
                }
            }
        }
        same = same && sameRows;
    }
    for (uint64_t row = 0; row < table->height; row += 7) {
        for (uint64_t column = 0; column < table->width; column += 3) {
            if (CastRay(world, table, column, row) != reference[row * table->width + column]) {
                ADD_FAILURE() << what << ", CastRay: pixel " << column << "," << row;
                return false;
            }
        }
    }
    return same;
}

TEST(FastWalk, DrawsTheDemosFramesAsTheReferenceWalk)
{
    // Frames along the timeline: each scene's first frame and later ones with the camera
    // and light elsewhere; then a second run whose one long gap crosses both scene changes,
    // building scene 1 on that frame and scene 2 on the next.
    struct Frame {
        uint64_t elapsedMicroseconds;
        bool compare;
    };
    const Frame firstRun[] = {
        {10000, true}, {3700000, true}, {11280000, true}, {30000, true},  {6000000, true},
        {8950000, true}, {60000, true},  {9000000, true},  {10000000, true},
    };
    const Frame secondRun[] = {{14000000, false}, {17000000, true}, {10000, true}};
    const struct {
        const Frame* frames;
        uint64_t count;
    } runs[] = {{firstRun, sizeof firstRun / sizeof *firstRun}, {secondRun, sizeof secondRun / sizeof *secondRun}};

    int32_t scenesSeen[3] = {};
    for (const auto& run : runs) {
        ResetTimeline();
        RecordingAllocator allocator;
        OfflineFrames frames;
        ASSERT_EQ(CreateOfflineFrames(&frames, &allocator), RESULT_OK);
        for (uint64_t k = 0; k < run.count; ++k) {
            PrepareOfflineFrame(&frames, run.frames[k].elapsedMicroseconds);
            if (run.frames[k].compare) {
                std::string what = "scene " + std::to_string(sceneIndex) + " at clock " + std::to_string(demoClock);
                ++scenesSeen[sceneIndex];
                EXPECT_TRUE(MatchesTheReference(frames.core.world, frames.core.rayTable, what));
            }
        }
        DestroyOfflineFrames(&frames);
    }
    EXPECT_EQ(scenesSeen[0], 3);
    EXPECT_EQ(scenesSeen[1], 4);
    EXPECT_EQ(scenesSeen[2], 4);
}

// A 64-bit generator for the generated worlds: the same cases on every run.
struct Random {
    uint64_t state;

    uint32_t Next()
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 32);
    }
    int32_t Between(int32_t low, int32_t high) // both included
    {
        return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }
};

// Fills the world with one of several kinds of terrain, some of which the demo never has.
void GenerateWorld(VoxelWorld* world, Random* random)
{
    ClearCells(world);
    const uint32_t* colours = world->fullLayerColours;
    int32_t kind = random->Between(0, 6);
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            int32_t height = random->Between(0, 15);
            for (int32_t z = 0; z < WORLD_SIZE; ++z) {
                bool solid = false;
                switch (kind) {
                case 0: solid = false; break;                            // empty
                case 1: solid = true; break;                             // full
                case 2: solid = z <= height; break;                      // height field
                case 3: solid = z >= 4 && z <= 4 + height && !random->OneIn(3); break; // holes, empty floor
                case 4: solid = random->OneIn(50); break;               // sparse, up to level 31
                case 5: solid = random->OneIn(2); break;                // dense
                case 6: solid = z == 20 && random->OneIn(4); break;     // one floating layer
                }
                if (solid) {
                    SetCell(world, x, y, z, &colours[(x + y + z) & 31]);
                }
            }
        }
    }
}

// A direction component of one of the kinds that take different paths in the walks.
Fixed Component(Random* random)
{
    switch (random->Between(0, 9)) {
    case 0: return 0;
    case 1: return random->Between(-1100, 1100); // too small for 32-bit distances, or just enough
    case 2: return random->Between(-20000, 20000);
    case 3: return random->Between(-300000, 300000); // beyond unit length
    default: return random->Between(-65536, 65536);
    }
}

TEST(FastWalk, DrawsGeneratedWorldsAndCamerasAsTheReferenceWalk)
{
    // Empty, full and floating worlds, rays that start inside terrain, rise, graze a level,
    // run out of range during or right after the jump over the empty levels, or have
    // components of 0, nearly 0 or beyond unit length; 43 columns leave a partial group.
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
    const uint64_t width = 43;
    const uint64_t height = 6;
    std::vector<Vec3> directions(width * height);
    RayTable table = {};
    table.width = width;
    table.height = height;
    table.directions = directions.data();
    Random random = {12345};
    for (int32_t trial = 0; trial < 400; ++trial) {
        GenerateWorld(world, &random);
        for (Vec3& d : directions) {
            d = {Component(&random), Component(&random), Component(&random)};
            if (random.OneIn(2)) {
                d = Normalize(d); // unit length, as the demo's are
            }
        }
        table.rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
        if (random.OneIn(3)) {
            OrientCamera(&table, static_cast<Fixed>(random.Next()));
        }
        bool anywhere = random.OneIn(4);
        table.position = {static_cast<Fixed>(random.Next()), static_cast<Fixed>(random.Next()),
                          anywhere ? static_cast<Fixed>(random.Next()) : random.Between(-40 * FIXED_ONE, 40 * FIXED_ONE)};
        world->lightDirection = {Component(&random), Component(&random), Component(&random)};
        if (!MatchesTheReference(world, &table, "trial " + std::to_string(trial))) {
            break;
        }
    }
    DestroyWorld(world, &allocator);
}

TEST(FastWalk, TiesInsideTheJumpOverTheEmptyLevelsGoAsInTheReferenceWalk)
{
    // Components of one magnitude, a multiple of 4096, so that 16 d is a whole number of
    // quarter cells and every origin lies on the quarter-cell grid with the camera: x, y
    // and z crossings then meet exactly, also at the distance where the jump ends, and
    // the crossing counts land on exact multiples of tDelta. A jump that stops a crossing
    // short is harmless (the walk takes it); one that takes a crossing of such a tie too
    // many skips a cell, and only rays like these show it.
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
    ClearCells(world);
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            for (int32_t z = 0; z <= (x * 7 + y * 3) % 4; ++z) {
                SetCell(world, x, y, z, &world->dimLayerColours[(x + y) & 31]);
            }
        }
    }
    const Fixed magnitudes[] = {65536, 45056, 36864, 32768, 16384, 4096};
    const Fixed signs[][3] = {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {1, 0, -1}, {0, -1, -1},
                              {1, 1, 1},  {-1, 0, 1},  {1, 1, 0},   {0, 0, -1}};
    const uint64_t width = sizeof signs / sizeof *signs;
    std::vector<Vec3> directions;
    for (Fixed magnitude : magnitudes) {
        for (const Fixed* sign : signs) {
            directions.push_back({sign[0] * magnitude, sign[1] * magnitude, sign[2] * magnitude});
        }
    }
    RayTable table = {};
    table.width = width;
    table.height = sizeof magnitudes / sizeof *magnitudes;
    table.directions = directions.data();
    table.rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
    world->lightDirection = {10000, 20000, -40000}; // x, y and z faces all differ
    for (Fixed quarterX = 0; quarterX < 4; ++quarterX) {
        for (Fixed quarterZ = 0; quarterZ < 4; ++quarterZ) {
            for (int32_t level = 10; level < 30; level += 7) {
                table.position = {quarterX * FIXED_ONE / 4 + 3 * FIXED_ONE, quarterX * FIXED_ONE / 4,
                                  level * FIXED_ONE + quarterZ * FIXED_ONE / 4};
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
    EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}

} // namespace
