// The ray walk four rays at a time, in WebAssembly SIMD lanes: for modules built with -msimd128.
#pragma once

#include "render/ray_table.h"
#include "render/voxel_world.h"

// RenderRowPortable's pixels, bit for bit.
void RenderRowSimd128(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line);
