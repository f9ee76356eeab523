// The ray walk eight rays at a time, in AVX2 lanes: for processors that have them.
#pragma once

#include "render/ray_table.h"
#include "render/voxel_world.h"

// RenderRowPortable's pixels, bit for bit. Call it only when CpuHasAvx2 says so.
void RenderRowAvx2(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line);
