// The reference ray walk: every cell the ray enters, in order, with the exact tie rules.
#include "render/ray_caster.h"

static Fixed Component(const Vec3& v, int32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

uint32_t ShadeFace(const VoxelWorld* world, uint32_t colour, int32_t axis, int64_t step)
{
    return Shade(colour, FaceBrightness(world, axis, step));
}

uint32_t CastRayReference(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row)
{
    Vec3 direction = RotatedDirection(rayTable, column, row);
    // The ray starts 16 cells ahead of the camera; the nearer cells are never looked at.
    Vec3 origin = {
        WrapAdd(rayTable->position.x, WrapMul16(direction.x)),
        WrapAdd(rayTable->position.y, WrapMul16(direction.y)),
        WrapAdd(rayTable->position.z, WrapMul16(direction.z)),
    };

    int64_t cell[3];
    int64_t step[3];
    int64_t tMax[3];
    int64_t tDelta[3];
    for (int32_t k = 0; k < 3; ++k) {
        Fixed o = Component(origin, k);
        int64_t d = Component(direction, k);
        int64_t fraction = o & 0xFFFF;
        cell[k] = o >> 16;
        if (d > 0) {
            step[k] = 1;
            tDelta[k] = (int64_t(1) << 40) / d;
            tMax[k] = ((65536 - fraction) * tDelta[k]) >> 16;
        } else if (d < 0) {
            step[k] = -1;
            tDelta[k] = -(int64_t(1) << 40) / d;
            tMax[k] = (fraction * tDelta[k]) >> 16; // 0 on a cell boundary: leaves at once
        } else {
            step[k] = 0;
            tDelta[k] = 0;
            tMax[k] = RAY_RANGE; // chosen only once the ray is out of range anyway
        }
    }

    for (;;) {
        // The nearest crossing; ties go to the lower axis.
        int32_t k = tMax[0] > tMax[1] ? 1 : 0;
        if (tMax[k] > tMax[2]) {
            k = 2;
        }
        int64_t t = tMax[k];
        cell[k] += step[k];
        tMax[k] += tDelta[k];
        const uint32_t* colour = world->cells[CellIndex(cell[0], cell[1], cell[2])];
        if (colour) {
            return ShadeFace(world, *colour, k, step[k]);
        }
        if (t >= RAY_RANGE) {
            return world->backgroundColour;
        }
    }
}
