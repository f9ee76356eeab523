// The three terrains: raw random heights, as they stand or smoothed into coloured layers.
#include "render/height_field.h"

// Fills the voxel world with columns taken from a pseudo-random height field. MakeRawHeights puts
// this seed into the caller's generator, so every build starts from the same heights.
// GenerateInitialTerrain uses them raw and draws shades from the same sequence;
// GenerateLayeredTerrain smooths them first and colours by level. Both clear the world before
// allocating, so a refused allocation leaves it cleared.
constexpr uint64_t HEIGHT_SEED = 11;

HeightField* MakeRawHeights(Allocator* allocator, Lcg48* random)
{
    HeightField* field = static_cast<HeightField*>(allocator->Allocate(sizeof(HeightField), 4, nullptr));
    if (!field) {
        return nullptr;
    }
    FillBytes(field, 0, sizeof(HeightField));
    random->state = HEIGHT_SEED;
    for (int32_t i = 0; i < WORLD_SIZE * WORLD_SIZE; ++i) {
        // Four bits of each draw give whole heights from 0 to 15.0.
        field->heights[i] = static_cast<Fixed>((Next(random) >> 15) & 0xF) * FIXED_ONE;
    }
    return field;
}

void FreeHeights(HeightField* field, Allocator* allocator)
{
    allocator->Free(field, sizeof(HeightField));
}

// Works in place: x and y ascend, so away from the far edges the three neighbours still hold the
// values from before this pass.
void SmoothHeights(HeightField* field)
{
    for (int32_t y = 0; y < WORLD_SIZE; ++y) {
        for (int32_t x = 0; x < WORLD_SIZE; ++x) {
            Fixed sum = WrapAdd(WrapAdd(Height(field, x, y), Height(field, x + 1, y)),
                                WrapAdd(Height(field, x, y + 1), Height(field, x + 1, y + 1)));
            // The product needs 64 bits; heights 3, 4, 4 and 4 sum to 15.0 and give 3.75.
            Height(field, x, y) = static_cast<Fixed>(static_cast<int64_t>(sum) * 65536 / 262144); // sum / 4.0
        }
    }
}

void GenerateInitialTerrain(VoxelWorld* world, Allocator* allocator)
{
    ClearCells(world);
    Lcg48 random;
    HeightField* field = MakeRawHeights(allocator, &random);
    if (!field) {
        return;
    }
    // The generator goes on to pick each column's shade, shared by its fill and top cells.
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            int32_t shadeIndex = static_cast<int32_t>((Next(&random) >> 15) & 0x1F);
            Fixed height = Height(field, x, y);
            int32_t fillLevels = 0;
            // Rounds up: height 3.0 fills levels 0 to 2 with the top cell at 3, and height 0 gets
            // a top cell alone.
            while (fillLevels * FIXED_ONE < height) {
                ++fillLevels;
            }
            for (int32_t z = 0; z < fillLevels; ++z) {
                SetCell(world, x, y, z, &world->fillShades[shadeIndex]);
            }
            SetCell(world, x, y, fillLevels, &world->topShades[shadeIndex]);
        }
    }
    FreeHeights(field, allocator);
}

void GenerateLayeredTerrain(VoxelWorld* world, Allocator* allocator, int32_t passes, const uint32_t* layerTable)
{
    ClearCells(world);
    Lcg48 random;
    HeightField* field = MakeRawHeights(allocator, &random);
    if (!field) {
        return;
    }
    for (int32_t pass = 0; pass < passes; ++pass) {
        SmoothHeights(field);
    }
    // Heights stay within 0 to 15.0, so every column has levels 0 to floor(H).
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            Fixed height = Height(field, x, y);
            for (int32_t level = 0; level * FIXED_ONE <= height; ++level) {
                // Height 3.75 sets levels 0 to 3. The mask wraps levels around the table only if
                // COLOUR_TABLE_SIZE is a power of two.
                SetCell(world, x, y, level, &layerTable[level & (COLOUR_TABLE_SIZE - 1)]);
            }
        }
    }
    FreeHeights(field, allocator);
}
