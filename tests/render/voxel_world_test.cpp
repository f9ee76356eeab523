// The generator, shade tables, world record and the three terrain builds.
#include "render/height_field.h"
#include "render/voxel_world.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

// Checks a seeded 48-bit generator and the voxel world built from its draws: colour tables, cells
// that point into those tables, and terrain from random heights that may be smoothed. The results
// depend on the order of draws, so several tests run a second generator or height field in step
// with the world and compare each value. The world fixture creates a world with its initial
// terrain and checks at the end that all memory came back. Its helpers recompute the column masks
// and highest level from the cells, so a write that misses either one is caught.
TEST(Lcg48, StartsFromTheSeedItselfAndWrapsAtFortyEightBits)
{
    Lcg48 random = {11};
    // The seed is used as it stands: 11 * 0x5DEECE66D + 11 = 277363943098. The returned value is
    // also the new state.
    EXPECT_EQ(Next(&random), 277363943098u); // 0x40942DE6BA
    EXPECT_EQ(random.state, 277363943098u);
    random.state = (uint64_t(1) << 48) - 1;
    // The 64-bit product overflows, which does no harm: only the low 48 bits are kept, and those
    // don't depend on the bits lost above them.
    EXPECT_EQ(Next(&random), ((((uint64_t(1) << 48) - 1) * 0x5DEECE66Du) + 11) & ((uint64_t(1) << 48) - 1));
    EXPECT_LT(random.state, uint64_t(1) << 48);
}

TEST(ShadeFactor, RunsFromSevenTenthsToOne)
{
    struct Case { uint64_t shadeByte; Fixed expected; };
    const Case cases[] = {{0, 45876}, {91, 52891}, {255, 65536}};
    for (const Case& c : cases) {
        // Only bits 15 to 22 of the state count.
        EXPECT_EQ(ShadeFactor(c.shadeByte << 15 | 0x7FFF | uint64_t(0xAB) << 23), c.expected) << c.shadeByte;
    }
    // The first state after seed 11 has 91 in bits 15 to 22, so this is the middle case above
    // reached through a real draw.
    EXPECT_EQ(ShadeFactor(277363943098u), 52891);
}

TEST(Shade, ScalesEachChannelAndRoundsDown)
{
    // 31 * 52891 / 65536 = 25.02, which rounds down to 25, or 0x19, in both channels that are set.
    EXPECT_EQ(Shade(0x1F1F00, 52891), 0x191900u);
    EXPECT_EQ(Shade(0xFFFFFF, 65536), 0xFFFFFFu);
    EXPECT_EQ(Shade(0x3F3F3F, 45876), 0x2C2C2Cu); // 63 x 0.70001 = 44.1
    // At one half the channels 1, 2 and 3 become 0, 1 and 1. Each is cut off separately, so no
    // fraction spills into the channel below.
    EXPECT_EQ(Shade(0x010203, 32768), 0x000101u);
}

// A world made through a recording allocator, returned at the end.
struct WorldTest : testing::Test {
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;

    void SetUp() override { ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK); }
    void TearDown() override
    {
        DestroyWorld(world, &allocator);
        EXPECT_EQ(allocator.liveBlocks, 0);
        EXPECT_EQ(allocator.liveBytes, 0);
    }

    // A cell is a pointer to its colour and null means empty. Tests compare these pointers, which
    // shows the table element used and not merely an equal colour.
    const uint32_t* Cell(int64_t x, int64_t y, int64_t z) const { return world->cells[CellIndex(x, y, z)]; }

    // The level masks and the highest solid level say exactly what the cells say.
    void ExpectSummaryOfCells(const char* after) const
    {
        // An empty world has -1 as its highest level, since 0 would mean a solid cell on the
        // ground level.
        int32_t highest = -1;
        for (int32_t x = 0; x < WORLD_SIZE; ++x) {
            for (int32_t y = 0; y < WORLD_SIZE; ++y) {
                uint32_t levels = 0;
                for (int32_t z = 0; z < WORLD_SIZE; ++z) {
                    if (Cell(x, y, z)) {
                        // Bit z stands for level z, so the 32 levels of a column just fill one
                        // word.
                        levels |= uint32_t(1) << z;
                        highest = z > highest ? z : highest;
                    }
                }
                ASSERT_EQ(world->solidLevels[x * WORLD_SIZE + y], levels) << after << ": column " << x << "," << y;
            }
        }
        EXPECT_EQ(world->highestSolidLevel, highest) << after;
    }

    // Number of solid cells of a column, checking they form one run up from level 0.
    int32_t ColumnHeight(int32_t x, int32_t y) const
    {
        int32_t levels = 0;
        while (levels < WORLD_SIZE && Cell(x, y, levels)) {
            ++levels;
        }
        for (int32_t z = levels; z < WORLD_SIZE; ++z) {
            // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
            // this method has to return its count.
            EXPECT_EQ(Cell(x, y, z), nullptr) << x << "," << y << "," << z;
        }
        return levels;
    }
};

TEST_F(WorldTest, IsOneZeroedBlockWithItsConstantsAndTables)
{
    // The record, then the height field taken and given back during the initial terrain.
    ASSERT_EQ(allocator.calls.size(), 3u);
    EXPECT_EQ(allocator.calls[0].size, sizeof(VoxelWorld));
    EXPECT_EQ(allocator.calls[0].alignment, 8u);
    EXPECT_EQ(allocator.calls[0].pointer, world);
    // 32 * 32 heights of four bytes each.
    EXPECT_EQ(allocator.calls[1].size, 4096u);
    EXPECT_EQ(allocator.calls[1].alignment, 4u);
    EXPECT_TRUE(allocator.calls[2].isFree);
    EXPECT_EQ(allocator.calls[2].size, 4096u);
    EXPECT_EQ(allocator.calls[2].pointer, allocator.calls[1].pointer);

    EXPECT_EQ(world->backgroundColour, 0x3F3F3Fu);
    EXPECT_EQ(world->topBaseColour, 0x3F00u);
    EXPECT_EQ(world->fillBaseColour, 0x1F1F00u);
    // Fixed point with 65536 as one: about 0.47, 0.30 and -0.71.
    EXPECT_EQ(world->lightDirection.x, 30801);
    EXPECT_EQ(world->lightDirection.y, 19660);
    EXPECT_EQ(world->lightDirection.z, -46333);
    // The first draw gives the factor 52891, and Shade(0x1F1F00, 52891) is 0x191900.
    EXPECT_EQ(world->fillShades[0], 0x191900u);
    EXPECT_EQ(world->topShades[0], 0x2D00u);
    EXPECT_EQ(world->dimLayerColours[0], 0x080E38u);
    EXPECT_EQ(world->fullLayerColours[0], 0x6C9A55u);
}

TEST_F(WorldTest, ColourTablesComeFromOneContinuousSequence)
{
    // One generator runs through all four loops without a new seed, so the order fill, top, dim,
    // full is part of the result. A single extra draw would change every colour after it.
    Lcg48 random = {11};
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        EXPECT_EQ(world->fillShades[i], Shade(0x1F1F00, ShadeFactor(Next(&random)))) << i;
    }
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        EXPECT_EQ(world->topShades[i], Shade(0x3F00, ShadeFactor(Next(&random)))) << i;
    }
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        EXPECT_EQ(world->dimLayerColours[i], (Next(&random) >> 15) & 0x3F3F3F) << i;
    }
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        EXPECT_EQ(world->fullLayerColours[i], (Next(&random) >> 15) & 0xFFFFFF) << i;
    }
    // Shades never exceed their bases: every channel the caster can show stays below 64.
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        // Works as an upper bound because each base channel is a run of ones from its lowest bit:
        // a value no greater than 0x1F or 0x3F can't set a bit outside it.
        EXPECT_EQ(world->fillShades[i] & ~0x1F1F00u, 0u);
        EXPECT_EQ(world->topShades[i] & ~0x3F00u, 0u);
    }
}

TEST(CreateWorld, ReportsOutOfMemoryWithANullWorld)
{
    RecordingAllocator allocator;
    allocator.failAt = 0;
    VoxelWorld* world = reinterpret_cast<VoxelWorld*>(&allocator); // anything but null
    EXPECT_EQ(CreateWorld(&world, &allocator), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(CellIndex, WrapsEveryAxisByItsLowFiveBits)
{
    EXPECT_EQ(CellIndex(0, 0, 0), 0);
    EXPECT_EQ(CellIndex(0, 0, 1), 1);
    EXPECT_EQ(CellIndex(0, 1, 0), 32);
    EXPECT_EQ(CellIndex(1, 0, 0), 1024);
    EXPECT_EQ(CellIndex(-1, -1, -1), CellIndex(31, 31, 31));
    EXPECT_EQ(CellIndex(-1, 5, 7), CellIndex(31, 5, 7));
    // -33 is -64 + 31 and 40 is 32 + 8, so the low five bits give 31 and 8. Taking bits, unlike a
    // remainder, also works for negative coordinates.
    EXPECT_EQ(CellIndex(3, -33, 40), CellIndex(3, 31, 8));
    // The coordinate must be masked while it still has 64 bits.
    EXPECT_EQ(CellIndex(int64_t(1) << 40, 0, 0), 0);
}

TEST(HeightField, RawHeightsAreTheSameForEveryBuild)
{
    RecordingAllocator allocator;
    Lcg48 random = {12345}; // reseeded inside
    HeightField* field = MakeRawHeights(&allocator, &random);
    ASSERT_NE(field, nullptr);
    const int32_t expected[8] = {11, 12, 9, 9, 0, 4, 5, 1};
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(Height(field, 0, y), expected[y] * FIXED_ONE) << y;
    }
    // Raw heights are whole numbers from 0 to 15; fractions first appear with smoothing.
    for (Fixed height : field->heights) {
        EXPECT_EQ(height % FIXED_ONE, 0);
        EXPECT_GE(height, 0);
        EXPECT_LE(height, 15 * FIXED_ONE);
    }
    // 1024 draws after the seed.
    Lcg48 check = {11};
    for (int32_t i = 0; i < 1024; ++i) Next(&check);
    // The state left behind matters as much as the heights, because the initial terrain goes on
    // drawing its shades from the same generator.
    EXPECT_EQ(random.state, check.state);
    FreeHeights(field, &allocator);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(HeightField, SmoothingInPlaceGivesTheListedHeights)
{
    RecordingAllocator allocator;
    // Left without a value on purpose, as MakeRawHeights sets the seed itself.
    Lcg48 random;
    HeightField* field = MakeRawHeights(&allocator, &random);
    ASSERT_NE(field, nullptr);
    SmoothHeights(field);
    SmoothHeights(field);
    EXPECT_EQ(Height(field, 0, 0), 643072); // 9.8125
    SmoothHeights(field);
    SmoothHeights(field);
    EXPECT_EQ(Height(field, 0, 0), 535808); // 8.17578125
    FreeHeights(field, &allocator);
}

TEST(HeightField, SmoothingSeesNeighboursReplacedEarlierInThePass)
{
    // One raised element at (0, 0): in place, row 31 and column 31 are computed after it
    // and see its new value (a quarter), not its old one.
    HeightField field = {};
    Height(&field, 0, 0) = 4 * FIXED_ONE;
    SmoothHeights(&field);
    // Each element becomes the average of itself and its neighbours at x + 1, y + 1 and both,
    // wrapping at the edges. Here that is (4 + 0 + 0 + 0) / 4 = 1.
    EXPECT_EQ(Height(&field, 0, 0), FIXED_ONE);
    EXPECT_EQ(Height(&field, 31, 0), FIXED_ONE / 4);  // (0 + new H(0,0) + 0 + 0) / 4
    EXPECT_EQ(Height(&field, 0, 31), FIXED_ONE / 4);
    // (31, 31) sees the new (0, 31), (31, 0) and (0, 0); (30, 31) the new (31, 0).
    EXPECT_EQ(Height(&field, 31, 31), (0 + FIXED_ONE / 4 + FIXED_ONE / 4 + FIXED_ONE) / 4);
    // Its diagonal neighbour (31, 0) already holds a quarter, and a quarter of that is 1/16. This
    // fixes the loop order: x has to run fastest, since with y fastest (31, 0) would still be 0 at
    // this point.
    EXPECT_EQ(Height(&field, 30, 31), FIXED_ONE / 16);
    // The raised element lies behind (1, 0), and smoothing looks only forward, so nothing reaches
    // it.
    EXPECT_EQ(Height(&field, 1, 0), 0);
}

TEST_F(WorldTest, InitialTerrainStandsFillCellsUnderOneTopCellOfTheSameShade)
{
    Lcg48 random;
    HeightField* field = MakeRawHeights(&allocator, &random);
    ASSERT_NE(field, nullptr);
    // The shades are drawn after all heights, one per column, with y running fastest. Swapping
    // these loops would pair the columns with other shades.
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            int32_t shade = static_cast<int32_t>((Next(&random) >> 15) & 0x1F);
            int32_t height = Height(field, x, y) / FIXED_ONE;
            // A height of h gives h fill cells at levels 0 to h - 1 and the top cell at level h,
            // so h + 1 solid cells.
            ASSERT_EQ(ColumnHeight(x, y), height + 1) << x << "," << y;
            for (int32_t z = 0; z < height; ++z) {
                ASSERT_EQ(Cell(x, y, z), &world->fillShades[shade]);
            }
            ASSERT_EQ(Cell(x, y, height), &world->topShades[shade]);
        }
    }
    FreeHeights(field, &allocator);
    // Column (0, 4) has raw height 0: just its top cell, at level 0.
    EXPECT_EQ(ColumnHeight(0, 4), 1);
    EXPECT_GE(Cell(0, 4, 0), world->topShades);
    EXPECT_LT(Cell(0, 4, 0), world->topShades + COLOUR_TABLE_SIZE);
}

TEST_F(WorldTest, LayeredTerrainColoursEveryLevelByTheLayerTable)
{
    const struct { int32_t passes; const uint32_t* table; } builds[] = {
        {2, world->dimLayerColours}, {4, world->fullLayerColours}, {0, world->dimLayerColours}};
    // The builds run one after another on the same world without a clear between them.
    // ColumnHeight also requires every cell above the column to be empty, so remains of a taller
    // earlier terrain would fail.
    for (const auto& build : builds) {
        GenerateLayeredTerrain(world, &allocator, build.passes, build.table);
        Lcg48 random;
        HeightField* field = MakeRawHeights(&allocator, &random);
        ASSERT_NE(field, nullptr);
        for (int32_t pass = 0; pass < build.passes; ++pass) {
            SmoothHeights(field);
        }
        for (int32_t x = 0; x < WORLD_SIZE; ++x) {
            for (int32_t y = 0; y < WORLD_SIZE; ++y) {
                int32_t levels = ColumnHeight(x, y);
                // The fraction of a smoothed height is dropped before the top level is added:
                // 9.8125 gives levels 0 to 9, ten cells.
                ASSERT_EQ(levels, Height(field, x, y) / FIXED_ONE + 1) << x << "," << y;
                for (int32_t z = 0; z < levels; ++z) {
                    ASSERT_EQ(Cell(x, y, z), &build.table[z]);
                }
            }
        }
        FreeHeights(field, &allocator);
    }
    // H(0, 0) is 9.8125 after two passes: levels 0 to 9.
    GenerateLayeredTerrain(world, &allocator, 2, world->dimLayerColours);
    EXPECT_EQ(ColumnHeight(0, 0), 10);
    GenerateLayeredTerrain(world, &allocator, 4, world->dimLayerColours);
    // Four passes bring H(0, 0) down to 8.17578125, so levels 0 to 8 are solid.
    EXPECT_EQ(ColumnHeight(0, 0), 9);
}

TEST_F(WorldTest, ClearCellsEmptiesEveryCell)
{
    ClearCells(world);
    for (const uint32_t* cell : world->cells) {
        ASSERT_EQ(cell, nullptr);
    }
}

TEST_F(WorldTest, ABuildWithoutItsHeightFieldLeavesAnEmptyWorld)
{
    // The next Allocate is the height field.
    allocator.failAt = allocator.allocateCount;
    GenerateLayeredTerrain(world, &allocator, 2, world->dimLayerColours);
    // The world held the initial terrain before this call, so a failed build must remove the old
    // cells and not leave them standing.
    for (const uint32_t* cell : world->cells) {
        ASSERT_EQ(cell, nullptr);
    }
    allocator.failAt = allocator.allocateCount;
    GenerateInitialTerrain(world, &allocator);
    for (const uint32_t* cell : world->cells) {
        ASSERT_EQ(cell, nullptr);
    }
    // The colour tables are untouched and a later build works again.
    EXPECT_EQ(world->dimLayerColours[0], 0x080E38u);
    GenerateLayeredTerrain(world, &allocator, 2, world->dimLayerColours);
    EXPECT_EQ(ColumnHeight(0, 0), 10);
}

TEST(CreateWorld, WithoutTheHeightFieldStillMakesAnEmptyWorld)
{
    RecordingAllocator allocator;
    // Allocation 0 is the world record and allocation 1 the height field, so only the terrain is
    // lost: creation still succeeds and the colour tables are filled.
    allocator.failAt = 1;
    VoxelWorld* world = nullptr;
    ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
    for (const uint32_t* cell : world->cells) {
        ASSERT_EQ(cell, nullptr);
    }
    EXPECT_EQ(world->fullLayerColours[0], 0x6C9A55u);
    DestroyWorld(world, &allocator);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST_F(WorldTest, EveryWayOfWritingCellsKeepsTheirSummaryExact)
{
    ExpectSummaryOfCells("the initial terrain");
    EXPECT_EQ(world->highestSolidLevel, 15); // a raw height of 15 somewhere: its top cell
    GenerateLayeredTerrain(world, &allocator, 2, world->dimLayerColours);
    ExpectSummaryOfCells("two passes");
    GenerateLayeredTerrain(world, &allocator, 4, world->fullLayerColours);
    ExpectSummaryOfCells("four passes");
    allocator.failAt = allocator.allocateCount; // no height field: an empty world
    GenerateInitialTerrain(world, &allocator);
    ExpectSummaryOfCells("a failed build");
    EXPECT_EQ(world->highestSolidLevel, -1);

    // Single cells, with coordinates that wrap; emptying the top cell lowers the top.
    const uint32_t* colour = &world->topShades[3];
    SetCell(world, 1, 2, 3, colour);
    SetCell(world, -1, 33, -2, colour); // cell 31, 1, 30
    ExpectSummaryOfCells("two cells");
    EXPECT_EQ(Cell(31, 1, 30), colour);
    EXPECT_EQ(world->highestSolidLevel, 30);
    SetCell(world, 31, 1, 30, nullptr);
    ExpectSummaryOfCells("one cell emptied");
    // Emptying the highest cell means finding the next one down, here the cell at level 3 in a
    // different column.
    EXPECT_EQ(world->highestSolidLevel, 3);
    SetCell(world, 1, 2, 3, nullptr);
    ExpectSummaryOfCells("both emptied");
    // Builds a terrain first, so that ClearCells has masks and a highest level to reset.
    GenerateLayeredTerrain(world, &allocator, 2, world->dimLayerColours);
    ClearCells(world);
    ExpectSummaryOfCells("ClearCells");
}
