// The voxel ray-caster: one colour word per pixel, by walking the wrapping grid cell by cell.
#pragma once

#include "render/ray_table.h"
#include "render/voxel_world.h"

// Draws CastRay of every pixel of one row into `line`, as 32-bit words.
typedef void (*RowRenderer)(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row,
                            uint8_t* line);

// The rows of one band of the internal frame; the argument of one band job.
struct BandJob {
    VoxelWorld* world;
    RayTable* rayTable;
    uint64_t width;
    uint64_t firstRow;
    uint64_t endRow; // one past the band's last row
    uint64_t rowStride;
    uint8_t* pixels; // row 0, column 0 of the frame buffer
    RowRenderer renderRow; // the fastest for this processor (FastestRowRenderer); null: RenderRowPortable
};

// Ray distances count in 2^-24 cells. A ray gives up after the first cell it enters at or
// beyond this distance: 64 cells from its origin.
constexpr int64_t RAY_RANGE = int64_t(1) << 30;

// The job function: takes a BandJob* and writes CastRay of every pixel of its rows, as
// 32-bit words, and no other pixel, with the band's row renderer.
void RenderBand(void* bandJob);

// Colour word of one pixel: the first solid cell the ray enters, shaded by the face it came
// in through, or the world's background colour.
uint32_t CastRay(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row);

// One row of CastRay colours, one ray after the other: for any processor.
void RenderRowPortable(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line);

// RenderRowAvx2 where the processor has AVX2, RenderRowSimd128 in a WebAssembly module built
// with SIMD, else RenderRowPortable. The processor is asked on the first call only
// (CreateFrameCore makes it at start-up) and the answer kept, so every later call, one per
// frame, is a load. Call it on the main thread.
RowRenderer FastestRowRenderer();

// The plain cell-by-cell walk. It defines every pixel: faster paths must match it exactly.
uint32_t CastRayReference(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row);

// A face's brightness: FACE_BRIGHTNESS_FLOOR (about 0.3) where the light does not reach it,
// up to FACE_BRIGHTNESS_FLOOR + FACE_BRIGHTNESS_RANGE (65535) where it meets the face head-on.
constexpr Fixed FACE_BRIGHTNESS_FLOOR = 19660;
constexpr Fixed FACE_BRIGHTNESS_RANGE = 45875;

// How squarely the light meets the face entered by a step of `step` (-1 or +1) along `axis`
// (0 x, 1 y, 2 z): a factor between about 0.3 and 1.0.
inline Fixed FaceBrightness(const VoxelWorld* world, int32_t axis, int64_t step)
{
    const Vec3& light = world->lightDirection;
    // How much the face looks against the light: +component, -component or 0.
    Fixed facing = FixedMul(static_cast<Fixed>(step * FIXED_ONE), axis == 0 ? light.x : axis == 1 ? light.y : light.z);
    if (facing < 0) {
        facing = 0;
    }
    return WrapAdd(static_cast<Fixed>((static_cast<int64_t>(facing) * FACE_BRIGHTNESS_RANGE) >> 16),
                   FACE_BRIGHTNESS_FLOOR);
}

// A hit's colour: `colour` shaded by the FaceBrightness of the face it was entered through.
uint32_t ShadeFace(const VoxelWorld* world, uint32_t colour, int32_t axis, int64_t step);
