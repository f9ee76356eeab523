// What the lane walks (AVX2, WebAssembly SIMD) share: the rays their 32-bit distances fit, the row loop.
//
// A lane walk casts several neighbouring rays at once, each as the fast walk of
// ray_caster.cpp does, with every ray distance of a lane held in 32 bits. That is exact
// while a lane's crossings stay below 2^31: every direction component is 0 or has a
// magnitude from SMALLEST_MAGNITUDE to LARGEST_MAGNITUDE (so tDelta < 2^30), and the jump
// over the empty levels ends within the range. Lanes outside that are cast again by
// CastRay (in the AVX2 walk also those whose walk would lead back into the empty levels).
// All lanes step together until each has hit a cell or run out of range.
#pragma once

#include "render/ray_caster.h"

constexpr int32_t SMALLEST_MAGNITUDE = 1025;        // 2^40 / 1025 < 2^30
constexpr int32_t LARGEST_MAGNITUDE = 131072;       // keeps the crossing estimates within one
constexpr int32_t STEEPEST_DELTA_IN_JUMP = 1 << 26; // 31 z crossings of the jump stay below 2^31

// Casts the `LANES` pixels from a column on into `pixels` and returns the lanes that
// CastRay must redo, one bit each.
typedef int32_t (*LaneCaster)(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row,
                              uint8_t* pixels);

// One row as RenderRowPortable draws it, `LANES` pixels at a time by `CastLanes`; the
// lanes it hands back and the columns after the last whole group by CastRay. Instantiated
// only with a lane walk's own file-local caster, so each copy stays in its own file.
template <int32_t LANES, LaneCaster CastLanes>
void RenderRowInLanes(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line)
{
    if (world->highestSolidLevel < 0) {
        RenderRowPortable(world, rayTable, width, row, line);
        return;
    }
    uint64_t column = 0;
    for (; column + LANES <= width; column += LANES) {
        uint8_t* pixels = line + 4 * column;
        int32_t redo = CastLanes(world, rayTable, column, row, pixels);
        for (int32_t lane = 0; lane < LANES; ++lane) {
            if ((redo >> lane) & 1) {
                uint32_t colour = CastRay(world, rayTable, column + lane, row);
                __builtin_memcpy(pixels + 4 * lane, &colour, 4);
            }
        }
    }
    for (; column < width; ++column) {
        uint32_t colour = CastRay(world, rayTable, column, row);
        __builtin_memcpy(line + 4 * column, &colour, 4);
    }
}
