// The voxel world record: creation, colour tables and release.
#include "render/voxel_world.h"

// Builds the world record in one zero-filled block, derives its four colour tables from a fixed
// seed so that each run gets the same colours, then clears the cells and builds the first terrain.
// SetCell keeps two summaries in step with the cell pointers: the level bits of each column and
// the highest solid level. Writing a cell without updating both would leave the fast ray walk with
// wrong answers.
constexpr uint64_t COLOUR_SEED = 11;

Fixed ShadeFactor(uint64_t state)
{
    int64_t shadeByte = static_cast<int64_t>((state >> 15) & 0xFF);
    int64_t fraction = shadeByte * 65536 / 255;
    // 45876 is about 0.7 in 16.16 and 19660 about 0.3. Shade byte 0 gives 45876 and 255 gives
    // 65536, exactly 1.0, so a shaded channel never exceeds its base.
    return static_cast<Fixed>(fraction * 19660 / 65536 + 45876);
}

ResultCode CreateWorld(VoxelWorld** world, Allocator* allocator)
{
    VoxelWorld* created = static_cast<VoxelWorld*>(allocator->Allocate(sizeof(VoxelWorld), 8, nullptr));
    *world = created;
    if (!created) {
        return RESULT_OUT_OF_MEMORY;
    }
    FillBytes(created, 0, sizeof(VoxelWorld));
    created->lightDirection = {30801, 19660, -46333};
    created->backgroundColour = 0x3F3F3F;
    created->fillBaseColour = 0x1F1F00;
    created->topBaseColour = 0x3F00;

    // One continuous sequence of 128 draws, table after table.
    Lcg48 random = {COLOUR_SEED};
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        created->fillShades[i] = Shade(created->fillBaseColour, ShadeFactor(Next(&random)));
    }
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        created->topShades[i] = Shade(created->topBaseColour, ShadeFactor(Next(&random)));
    }
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        created->dimLayerColours[i] = static_cast<uint32_t>(Next(&random) >> 15) & 0x3F3F3F;
    }
    for (int32_t i = 0; i < COLOUR_TABLE_SIZE; ++i) {
        created->fullLayerColours[i] = static_cast<uint32_t>(Next(&random) >> 15) & 0xFFFFFF;
    }

    ClearCells(created);
    // The result stays RESULT_OK even when this build gets no height field.
    GenerateInitialTerrain(created, allocator);
    return RESULT_OK;
}

void DestroyWorld(VoxelWorld* world, Allocator* allocator)
{
    allocator->Free(world, sizeof(VoxelWorld));
}

void ClearCells(VoxelWorld* world)
{
    for (int32_t i = 0; i < WORLD_CELL_COUNT; ++i) {
        world->cells[i] = nullptr;
    }
    for (int32_t i = 0; i < WORLD_SIZE * WORLD_SIZE; ++i) {
        world->solidLevels[i] = 0;
    }
    world->highestSolidLevel = -1;
}

void SetCell(VoxelWorld* world, int64_t x, int64_t y, int64_t z, const uint32_t* colour)
{
    world->cells[CellIndex(x, y, z)] = colour;
    uint32_t& levels = world->solidLevels[(x & WORLD_MASK) * WORLD_SIZE + (y & WORLD_MASK)];
    uint32_t bit = uint32_t(1) << (z & WORLD_MASK);
    if (colour) {
        levels |= bit;
        if ((z & WORLD_MASK) > world->highestSolidLevel) {
            world->highestSolidLevel = static_cast<int32_t>(z & WORLD_MASK);
        }
        return;
    }
    levels &= ~bit;
    // Emptying a cell can lower the top: look for it again.
    uint32_t anyLevels = 0;
    for (int32_t i = 0; i < WORLD_SIZE * WORLD_SIZE; ++i) {
        anyLevels |= world->solidLevels[i];
    }
    // Levels 0 to 5 in use give 0x3F, whose 26 leading zeros make 31 - 26 = 5. Zero is tested
    // first because __builtin_clz(0) is undefined.
    world->highestSolidLevel = anyLevels ? 31 - __builtin_clz(anyLevels) : -1;
}
