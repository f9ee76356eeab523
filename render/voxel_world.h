// The wrapping 32x32x32 voxel world, its colour tables and its terrain builds.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "math/fixed.h"

constexpr int32_t WORLD_SIZE = 32;  // cells per axis; coordinates wrap by their low five bits
constexpr int32_t WORLD_MASK = WORLD_SIZE - 1;
constexpr int32_t WORLD_CELL_COUNT = WORLD_SIZE * WORLD_SIZE * WORLD_SIZE;
constexpr int32_t COLOUR_TABLE_SIZE = 32;

// One block, zero-filled when made. A cell is null when empty, otherwise it points at its
// colour word (0x00RRGGBB) in one of this record's own tables. z is up: columns stand on
// level 0. Everything but lightDirection stays fixed between terrain builds.
//
// The last two fields summarise `cells` for the fast ray walk. Cells are written only by
// ClearCells, SetCell and the terrain builds, which keep the summary exact.
struct VoxelWorld {
    const uint32_t* cells[WORLD_CELL_COUNT];
    uint32_t backgroundColour;
    uint32_t topBaseColour;
    uint32_t fillBaseColour;
    uint32_t fillShades[COLOUR_TABLE_SIZE];
    uint32_t topShades[COLOUR_TABLE_SIZE];
    uint32_t dimLayerColours[COLOUR_TABLE_SIZE];  // every channel below 64
    uint32_t fullLayerColours[COLOUR_TABLE_SIZE]; // full 8-bit channels: their sums carry
    Vec3 lightDirection;                          // the way the light travels
    uint32_t solidLevels[WORLD_SIZE * WORLD_SIZE]; // per column x * 32 + y: bit z set when cell z is solid
    int32_t highestSolidLevel;                     // every level above it is empty; -1 when all are
};

// Any integer coordinate names a cell: z varies fastest, then y, then x.
constexpr int32_t CellIndex(int64_t x, int64_t y, int64_t z)
{
    return static_cast<int32_t>((((x & WORLD_MASK) * WORLD_SIZE + (y & WORLD_MASK)) * WORLD_SIZE) + (z & WORLD_MASK));
}

// The 48-bit generator of the POSIX rand48 family, seeded by setting the state directly.
struct Lcg48 {
    uint64_t state;
};

constexpr uint64_t Next(Lcg48* random)
{
    random->state = (random->state * 0x5DEECE66Du + 11) & ((uint64_t(1) << 48) - 1);
    return random->state;
}

// About 0.7 to 1.0 from the shade byte of a generator state.
Fixed ShadeFactor(uint64_t state);

// The integer part of the 16.16 product of the channel (as a Fixed) and the factor.
inline uint32_t ShadeChannel(uint32_t channel, Fixed factor)
{
    return static_cast<uint32_t>(FixedMul(static_cast<Fixed>(channel << 16), factor) >> 16);
}

// Each channel of `colour` scaled by `factor`, rounded down. Inline: every hit of the
// portable ray walk ends here.
inline uint32_t Shade(uint32_t colour, Fixed factor)
{
    uint32_t red = ShadeChannel((colour >> 16) & 0xFF, factor);
    uint32_t green = ShadeChannel((colour >> 8) & 0xFF, factor);
    uint32_t blue = ShadeChannel(colour & 0xFF, factor);
    return red << 16 | green << 8 | blue;
}

// Makes the world with its colour tables and the initial terrain. On failure returns
// RESULT_OUT_OF_MEMORY with *world null.
ResultCode CreateWorld(VoxelWorld** world, Allocator* allocator);

// Returns the record with its full size.
void DestroyWorld(VoxelWorld* world, Allocator* allocator);

void ClearCells(VoxelWorld* world);

// Makes one cell solid with `colour`, or empty when it is null.
void SetCell(VoxelWorld* world, int64_t x, int64_t y, int64_t z, const uint32_t* colour);

// The terrain builds take a 4096-byte height field from `allocator` for their duration.
// Without it the world is left with every cell empty: a valid world whose frames show
// only the background colour, until a later build succeeds.

// Scene 0: raw heights as fill cells under one top cell, both of the column's shade.
void GenerateInitialTerrain(VoxelWorld* world, Allocator* allocator);

// Scenes 1 and 2: raw heights smoothed `passes` times in place, every level of a column
// coloured by the entry of `layerTable` for its level.
void GenerateLayeredTerrain(VoxelWorld* world, Allocator* allocator, int32_t passes, const uint32_t* layerTable);
