// The ray walk: where rays start, which cells they test, ties, range, faces and shading.
#include "render/cpu_features.h"
#include "render/ray_caster.h"
#include "render/ray_caster_avx2.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <vector>

constexpr uint32_t COLOUR_A = 0x3F3F3F;
constexpr uint32_t COLOUR_B = 0x102030;

// An empty world and a one-pixel ray table whose direction and origin a test sets.
struct RayCasterTest : testing::Test {
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    Vec3 direction = {0, 0, 0};
    RayTable table = {};
    uint32_t colours[2] = {COLOUR_A, COLOUR_B};

    void SetUp() override
    {
        ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
        ClearCells(world);
        table.width = 1;
        table.height = 1;
        table.directions = &direction;
        table.rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
    }
    void TearDown() override { DestroyWorld(world, &allocator); }

    void Solid(int64_t x, int64_t y, int64_t z, const uint32_t* colour) { SetCell(world, x, y, z, colour); }

    // The ray from `origin` (the camera sits 16 directions behind it) along `d`; both paths.
    uint32_t Cast(Vec3 d, Vec3 origin)
    {
        direction = d;
        table.position = {WrapSub(origin.x, d.x * 16), WrapSub(origin.y, d.y * 16), WrapSub(origin.z, d.z * 16)};
        uint32_t reference = CastRayReference(world, &table, 0, 0);
        EXPECT_EQ(CastRay(world, &table, 0, 0), reference);
        return reference;
    }

    // Colour A or B lit with the given brightness, as a face of that brightness shows it.
    static uint32_t Lit(uint32_t colour, int64_t brightness)
    {
        uint32_t out = 0;
        for (int32_t shift = 0; shift <= 16; shift += 8) {
            out |= static_cast<uint32_t>((((colour >> shift) & 0xFF) * brightness) >> 16) << shift;
        }
        return out;
    }
};

constexpr Fixed HALF = FIXED_ONE / 2;
constexpr Vec3 CENTRE = {HALF, HALF, HALF}; // the middle of cell (0, 0, 0)

TEST_F(RayCasterTest, AnEmptyWorldGivesTheBackgroundEverywhere)
{
    const Vec3 directions[] = {{65536, 0, 0}, {0, 0, -65536}, {37837, -37837, 37837}, {1, 0, 0}, {46341, 0, -46341}};
    for (const Vec3& d : directions) {
        EXPECT_EQ(Cast(d, CENTRE), 0x3F3F3Fu);
    }
}

TEST_F(RayCasterTest, ShadesTheFaceByHowSquarelyTheLightMeetsIt)
{
    Solid(0, 0, 3, &colours[1]);
    const Vec3 down = {0, 0, -FIXED_ONE};
    const Vec3 above = {HALF, HALF, 10 * FIXED_ONE + HALF};
    struct Case { Vec3 light; int64_t brightness; };
    const Case cases[] = {
        {{0, 0, -65536}, 65535},       // head-on: 19660 + 45875
        {{0, 0, 65536}, 19660},        // from below: the face is dark
        {{30000, 30000, 0}, 19660},    // grazing
        {{0, 0, -30000}, 19660 + 20999},
    };
    for (const Case& c : cases) {
        world->lightDirection = c.light;
        EXPECT_EQ(Cast(down, above), Lit(COLOUR_B, c.brightness)) << c.light.z;
    }
    world->lightDirection = {0, 0, -65536};
    EXPECT_EQ(Lit(COLOUR_A, 65535), 0x3E3E3Eu);
}

TEST_F(RayCasterTest, NeverTestsTheCellItStartsIn)
{
    Solid(0, 0, 5, &colours[0]);
    Solid(0, 0, 2, &colours[1]);
    world->lightDirection = {0, 0, -65536};
    EXPECT_EQ(Cast({0, 0, -FIXED_ONE}, {HALF, HALF, 5 * FIXED_ONE + HALF}), Lit(COLOUR_B, 65535));
}

TEST_F(RayCasterTest, AZeroComponentNeverMovesTheRayAlongItsAxis)
{
    for (int32_t k = 0; k < WORLD_SIZE; ++k) {
        Solid(k, 1, 0, &colours[0]);
        Solid(k, -1, 0, &colours[0]);
        Solid(k, 0, 1, &colours[0]);
        Solid(k, 0, -1, &colours[0]);
    }
    Solid(5, 0, 0, &colours[1]);
    world->lightDirection = {65536, 0, 0}; // travelling along +x: lights faces entered by +x steps
    EXPECT_EQ(Cast({FIXED_ONE, 0, 0}, {HALF, FIXED_ONE - 1, 1}), Lit(COLOUR_B, 65535));
}

TEST_F(RayCasterTest, TiesGoToTheLowerAxis)
{
    // The ray crosses cell corners exactly. Entering the target by the later axis of a tie
    // shows that axis's face: the light gives the x, y and z faces different brightness.
    world->lightDirection = {10000, 20000, 40000};
    const int64_t xFace = ((10000 * int64_t(45875)) >> 16) + 19660;
    const int64_t yFace = ((20000 * int64_t(45875)) >> 16) + 19660;
    const int64_t zFace = ((40000 * int64_t(45875)) >> 16) + 19660;
    struct Case { Vec3 d; int64_t x, y, z; int64_t brightness; };
    const Case cases[] = {
        {{46341, 46341, 0}, 1, 1, 0, yFace},      // x, then y
        {{0, 46341, 46341}, 0, 1, 1, zFace},      // y, then z
        {{46341, 0, 46341}, 1, 0, 1, zFace},      // x, then z
        {{37837, 37837, 37837}, 1, 1, 1, zFace},  // x, y, then z
        {{37837, 37837, 37837}, 1, 1, 0, yFace},
        {{37837, 37837, 37837}, 1, 0, 0, xFace},
    };
    for (const Case& c : cases) {
        ClearCells(world);
        Solid(c.x, c.y, c.z, &colours[1]);
        EXPECT_EQ(Cast(c.d, CENTRE), Lit(COLOUR_B, c.brightness)) << c.x << c.y << c.z;
    }
    // Neither cell beside the corner the ray passes through is ever entered.
    ClearCells(world);
    Solid(0, 1, 0, &colours[1]);
    EXPECT_EQ(Cast({46341, 46341, 0}, CENTRE), 0x3F3F3Fu);
}

TEST_F(RayCasterTest, OnACellBoundaryANegativeRayLeavesAtOnce)
{
    Solid(2, 0, 0, &colours[0]);
    Solid(4, 0, 0, &colours[1]);
    world->lightDirection = {0, 0, 0};
    const Vec3 onBoundary = {3 * FIXED_ONE, HALF, HALF};
    EXPECT_EQ(Cast({-FIXED_ONE, 0, 0}, onBoundary), Lit(COLOUR_A, 19660));
    EXPECT_EQ(Cast({FIXED_ONE, 0, 0}, onBoundary), Lit(COLOUR_B, 19660));
}

TEST_F(RayCasterTest, CellCoordinatesWrapOnEveryAxis)
{
    world->lightDirection = {0, 0, 0};
    Solid(31, 0, 0, &colours[1]);
    EXPECT_EQ(Cast({-FIXED_ONE, 0, 0}, CENTRE), Lit(COLOUR_B, 19660));
    ClearCells(world);
    Solid(0, 31, 30, &colours[1]);
    EXPECT_EQ(Cast({0, 0, -FIXED_ONE}, {-1000 * 32 * FIXED_ONE + HALF, -1, HALF}), Lit(COLOUR_B, 19660));
    ClearCells(world);
    Solid(0, 0, 0, &colours[1]);
    EXPECT_EQ(Cast({0, 0, FIXED_ONE}, {HALF, HALF, 20 * FIXED_ONE}), Lit(COLOUR_B, 19660));
}

TEST_F(RayCasterTest, TestsTheFirstCellBeyondItsRangeAndNoFurther)
{
    // A quarter-length direction crosses one cell per 4 cells of distance: cell k is entered
    // at distance 4k - 2, so cell 16 at 62 and cell 17 at 66 (tested, then the ray gives up).
    // The one-unit y and z components never cross a cell within range.
    world->lightDirection = {0, 0, 0};
    const Vec3 quarter = {FIXED_ONE / 4, 1, 1};
    Solid(17, 0, 0, &colours[1]);
    EXPECT_EQ(Cast(quarter, CENTRE), Lit(COLOUR_B, 19660));
    ClearCells(world);
    Solid(18, 0, 0, &colours[1]);
    EXPECT_EQ(Cast(quarter, CENTRE), 0x3F3F3Fu);
}

TEST_F(RayCasterTest, AZeroComponentEndsTheRayAtItsRange)
{
    // A still axis is chosen at distance 64 exactly: its step changes no cell and ends the
    // walk before cell 17 (at 66) is entered.
    world->lightDirection = {0, 0, 0};
    Solid(16, 0, 0, &colours[0]);
    EXPECT_EQ(Cast({FIXED_ONE / 4, 0, 0}, CENTRE), Lit(COLOUR_A, 19660));
    ClearCells(world);
    Solid(17, 0, 0, &colours[1]);
    EXPECT_EQ(Cast({FIXED_ONE / 4, 0, 0}, CENTRE), 0x3F3F3Fu);
}

// The renderer's table over a world with terrain.
struct BandTest : testing::Test {
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    RayTable* table = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
        ASSERT_EQ(CreateRayTable(&table, &allocator, 80026), RESULT_OK);
    }
    void TearDown() override
    {
        DestroyRayTable(table, &allocator);
        DestroyWorld(world, &allocator);
    }
};

TEST_F(BandTest, WritesItsRowsAndNoOtherByte)
{
    // No row renderer means the portable one; the eight-lane one only where it can run.
    std::vector<RowRenderer> renderers = {nullptr, RenderRowPortable};
    if (CpuHasAvx2()) {
        renderers.push_back(RenderRowAvx2);
    }
    for (RowRenderer renderRow : renderers) {
        const uint64_t stride = 1024 * 4 + 12; // rows with padding, at an odd address
        std::vector<uint8_t> frame(stride * 576 + 1, 0xAB);
        uint8_t* pixels = frame.data() + 1;
        BandJob band = {world, table, 1024, 5, 8, stride, pixels, renderRow};
        RenderBand(&band);
        for (uint64_t row = 0; row < 576; ++row) {
            for (uint64_t byte = 0; byte < stride; ++byte) {
                bool inside = row >= 5 && row < 8 && byte < 4096;
                if (!inside) {
                    ASSERT_EQ(pixels[row * stride + byte], 0xAB) << row << "," << byte;
                }
            }
        }
        EXPECT_EQ(frame[0], 0xAB);
        for (uint64_t row = 5; row < 8; ++row) {
            for (uint64_t column = 0; column < 1024; ++column) {
                uint32_t word;
                __builtin_memcpy(&word, pixels + row * stride + 4 * column, 4);
                ASSERT_EQ(word, CastRayReference(world, table, column, row)) << column << "," << row;
            }
        }
        BandJob empty = {world, table, 1024, 9, 9, stride, pixels, renderRow};
        RenderBand(&empty);
        EXPECT_EQ(pixels[9 * stride], 0xAB);
    }
}

TEST_F(BandTest, ACleanedWorldShowsOnlyTheBackground)
{
    ClearCells(world);
    std::vector<uint8_t> frame(4096 * 576, 0);
    BandJob band = {world, table, 1024, 0, 576, 4096, frame.data()};
    RenderBand(&band);
    for (uint64_t i = 0; i < frame.size(); i += 4) {
        uint32_t word;
        __builtin_memcpy(&word, &frame[i], 4);
        ASSERT_EQ(word, 0x3F3F3Fu) << i;
    }
}
