// Band jobs: the rows of one band, ray by ray, into the frame buffer.
#include "render/ray_caster.h"

uint32_t CastRay(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row)
{
    return CastRayReference(world, rayTable, column, row);
}

void RenderBand(void* bandJob)
{
    const BandJob* band = static_cast<const BandJob*>(bandJob);
    for (uint64_t row = band->firstRow; row < band->endRow; ++row) {
        uint8_t* line = band->pixels + row * band->rowStride;
        for (uint64_t column = 0; column < band->width; ++column) {
            uint32_t colour = CastRay(band->world, band->rayTable, column, row);
            // The frame buffer promises only byte alignment.
            __builtin_memcpy(line + 4 * column, &colour, 4);
        }
    }
}
