// The fast ray walk: the reference walk's steps and tie rules, with the empty levels above
// the terrain crossed in one jump and the cell tests made on the world's level masks.
#include "render/ray_caster.h"

#include "render/cpu_features.h"
#include "render/ray_caster_avx2.h"

// One axis of a ray's walk, as the reference walk sets it up.
struct AxisWalk {
    int32_t cell;      // only the low five bits name the cell
    int32_t step;      // -1, 0 or +1
    int64_t tMax;      // distance at which the ray next crosses into a new cell along the axis
    int64_t tDelta;    // distance between two crossings; 0 for an axis the ray does not move along
    int64_t magnitude; // |d| along the axis: tDelta is 2^40 / magnitude
};

static AxisWalk StartAxis(Fixed origin, Fixed direction)
{
    int64_t fraction = origin & 0xFFFF;
    int32_t cell = origin >> 16;
    if (direction > 0) {
        int64_t tDelta = (int64_t(1) << 40) / direction;
        return {cell, 1, ((65536 - fraction) * tDelta) >> 16, tDelta, direction};
    }
    if (direction < 0) {
        int64_t tDelta = -(int64_t(1) << 40) / direction;
        return {cell, -1, (fraction * tDelta) >> 16, tDelta, -int64_t(direction)};
    }
    return {cell, 0, RAY_RANGE, 0, 0};
}

static bool InEmptyLevels(const VoxelWorld* world, const AxisWalk& z)
{
    return (z.cell & WORLD_MASK) > world->highestSolidLevel;
}

// Takes every crossing of the axis at or before `tLimit`. Their count is the distance
// left over tDelta, plus the crossing at tMax itself. As tDelta is 2^40 / |d| rounded
// down, that quotient is at least the product estimate below, and for components up to
// 2^17 (unit directions) at most one more: the loop settles it without a division.
static void CrossUpTo(AxisWalk* axis, int64_t tLimit)
{
    if (axis->tMax > tLimit) {
        return;
    }
    int64_t distance = tLimit - axis->tMax;
    int64_t crossings = (distance * axis->magnitude) >> 40; // below 2^61: distance < 2^30
    while ((crossings + 1) * axis->tDelta <= distance) {
        ++crossings;
    }
    ++crossings;
    axis->cell += axis->step * static_cast<int32_t>(crossings);
    axis->tMax += crossings * axis->tDelta;
}

// From a cell in the empty levels, moves the ray to the state in which its next step is
// the z step that enters the terrain (level highestSolidLevel from above, level 0 from
// below), taking every step the walk would take before it: x and y crossings up to that
// distance (they win the tie), the z crossings before it. Every cell those steps enter is
// empty, so the jump changes no pixel. A ray that reaches its range first is moved to its
// last crossing below the range instead; its next step then ends it, as in the plain walk.
// False when the ray never leaves the empty levels.
static bool CrossEmptyLevels(const VoxelWorld* world, AxisWalk* x, AxisWalk* y, AxisWalk* z)
{
    if (z->step == 0) {
        return false;
    }
    int32_t level = z->cell & WORLD_MASK;
    int32_t zSteps = z->step > 0 ? WORLD_SIZE - level : level - world->highestSolidLevel;
    int64_t tEnter = z->tMax + (zSteps - 1) * z->tDelta;
    int64_t tLimit = tEnter < RAY_RANGE ? tEnter : RAY_RANGE - 1;
    CrossUpTo(x, tLimit);
    CrossUpTo(y, tLimit);
    if (tEnter < RAY_RANGE) {
        z->cell += z->step * (zSteps - 1);
        z->tMax = tEnter;
    } else {
        CrossUpTo(z, tLimit);
    }
    return true;
}

static Fixed WrapMul16(Fixed value)
{
    return static_cast<Fixed>(static_cast<uint32_t>(value) * 16u);
}

// The walk from the ray's set-up, state in registers, cells tested on the level masks.
static uint32_t WalkRay(const VoxelWorld* world, AxisWalk x, AxisWalk y, AxisWalk z)
{
    if (world->highestSolidLevel < 0 || (InEmptyLevels(world, z) && !CrossEmptyLevels(world, &x, &y, &z))) {
        return world->backgroundColour;
    }
    for (;;) {
        // The nearest crossing; ties go to the lower axis. Neighbouring rays step alike,
        // so these branches predict well: masks instead of them measured slower.
        bool yBeforeX = x.tMax > y.tMax;
        int64_t tNearXY = yBeforeX ? y.tMax : x.tMax;
        bool stepsZ = tNearXY > z.tMax;
        bool stepsX = !yBeforeX && !stepsZ;
        bool stepsY = yBeforeX && !stepsZ;
        int64_t t = stepsZ ? z.tMax : tNearXY;
        x.cell += stepsX ? x.step : 0;
        x.tMax += stepsX ? x.tDelta : 0;
        y.cell += stepsY ? y.step : 0;
        y.tMax += stepsY ? y.tDelta : 0;
        z.cell += stepsZ ? z.step : 0;
        z.tMax += stepsZ ? z.tDelta : 0;

        uint32_t levels = world->solidLevels[(x.cell & WORLD_MASK) * WORLD_SIZE + (y.cell & WORLD_MASK)];
        if ((levels >> (z.cell & WORLD_MASK)) & 1) {
            int32_t axis = stepsZ ? 2 : stepsY ? 1 : 0;
            int32_t step = stepsZ ? z.step : stepsY ? y.step : x.step;
            return ShadeFace(world, *world->cells[CellIndex(x.cell, y.cell, z.cell)], axis, step);
        }
        if (t >= RAY_RANGE) {
            return world->backgroundColour;
        }
        // Only a z step can lead back into the empty levels: a rising ray wrapping round,
        // or one that passed below level 0 of a terrain with holes.
        if (InEmptyLevels(world, z) && !CrossEmptyLevels(world, &x, &y, &z)) {
            return world->backgroundColour;
        }
    }
}

uint32_t CastRay(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row)
{
    Vec3 d = RotatedDirection(rayTable, column, row);
    // The ray starts 16 directions ahead of the camera.
    AxisWalk x = StartAxis(WrapAdd(rayTable->position.x, WrapMul16(d.x)), d.x);
    AxisWalk y = StartAxis(WrapAdd(rayTable->position.y, WrapMul16(d.y)), d.y);
    AxisWalk z = StartAxis(WrapAdd(rayTable->position.z, WrapMul16(d.z)), d.z);
    return WalkRay(world, x, y, z);
}

void RenderRowPortable(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line)
{
    for (uint64_t column = 0; column < width; ++column) {
        uint32_t colour = CastRay(world, rayTable, column, row);
        // The frame buffer promises only byte alignment.
        __builtin_memcpy(line + 4 * column, &colour, 4);
    }
}

RowRenderer FastestRowRenderer()
{
    return CpuHasAvx2() ? RenderRowAvx2 : RenderRowPortable;
}

void RenderBand(void* bandJob)
{
    const BandJob* band = static_cast<const BandJob*>(bandJob);
    RowRenderer renderRow = band->renderRow ? band->renderRow : RenderRowPortable;
    for (uint64_t row = band->firstRow; row < band->endRow; ++row) {
        renderRow(band->world, band->rayTable, band->width, row, band->pixels + row * band->rowStride);
    }
}
