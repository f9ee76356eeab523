// The scratch heights of one terrain build: random whole heights, smoothed in place.
#pragma once

#include "core/allocator.h"
#include "render/voxel_world.h"

// 32 x 32 heights as Fixed, element x * 32 + y; one 4096-byte block per build.
struct HeightField {
    Fixed heights[WORLD_SIZE * WORLD_SIZE];
};

inline Fixed& Height(HeightField* field, int32_t x, int32_t y)
{
    return field->heights[(x & WORLD_MASK) * WORLD_SIZE + (y & WORLD_MASK)];
}

// Whole heights 0 to 15, drawn in storage order from `random` after seeding it with 11;
// the caller may go on drawing from it. Null when the block cannot be had.
HeightField* MakeRawHeights(Allocator* allocator, Lcg48* random);

void FreeHeights(HeightField* field, Allocator* allocator);

// One pass of averaging each height with its neighbours at +x, +y and +x+y (wrapping).
// In place, rows of y outside: later elements already see the new values of their
// neighbours (x = 31 sees the new x = 0, row 31 the new row 0), which shapes the result.
void SmoothHeights(HeightField* field);
