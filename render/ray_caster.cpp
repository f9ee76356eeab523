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

// 2^40 / |d|, the distance between two crossings of an axis; 0 for a still one. A double
// division is quicker than a 64-bit integer one and truncates to the same quotient: with
// m = |d|, a fractional 2^40 / m lies at least 1/m below the next integer, and the double
// quotient is off by less than a unit in its last place, which is below 2^-12 / m.
static int64_t CrossingDistance(Fixed direction)
{
    if (direction == 0) {
        return 0;
    }
    double magnitude = direction > 0 ? static_cast<double>(direction) : -static_cast<double>(direction);
    return static_cast<int64_t>(1099511627776.0 / magnitude); // 2^40
}

static AxisWalk StartAxis(Fixed origin, Fixed direction, int64_t tDelta)
{
    int64_t fraction = origin & 0xFFFF;
    int32_t cell = origin >> 16;
    if (direction > 0) {
        return {cell, 1, ((65536 - fraction) * tDelta) >> 16, tDelta, direction};
    }
    if (direction < 0) {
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
__attribute__((always_inline)) static inline void CrossUpTo(AxisWalk* axis, int64_t tLimit)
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
// False when the ray never leaves the empty levels. Inlined at both of its calls, as is
// CrossUpTo: a call would send the ray's state through memory, and measured slower.
__attribute__((always_inline)) static inline bool CrossEmptyLevels(const VoxelWorld* world, AxisWalk* x, AxisWalk* y,
                                                                   AxisWalk* z)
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
    int32_t highest = world->highestSolidLevel;
    if (highest < 0 || (InEmptyLevels(world, z) && !CrossEmptyLevels(world, &x, &y, &z))) {
        return world->backgroundColour;
    }
    // The empty levels stop a step as a solid cell does, so that one test per step finds
    // both; a ray back among them (rising and wrapping round, or fallen through a hole
    // below level 0) jumps again. The column and its levels change only on x and y steps.
    const uint32_t emptyLevels = ~uint32_t(0) << highest << 1;
    int32_t column = (x.cell & WORLD_MASK) * WORLD_SIZE + (y.cell & WORLD_MASK);
    uint32_t levels = world->solidLevels[column] | emptyLevels;
    for (;;) {
        // The nearest crossing; ties go to the lower axis. Neighbouring rays step alike, so
        // these branches predict well: a branch-free choice measured slower here.
        int64_t t;
        int32_t axis;
        int32_t step;
        if (z.tMax < x.tMax && z.tMax < y.tMax) {
            t = z.tMax;
            z.tMax += z.tDelta;
            z.cell += z.step;
            axis = 2;
            step = z.step;
        } else {
            if (y.tMax < x.tMax) {
                t = y.tMax;
                y.tMax += y.tDelta;
                column = (column & ~WORLD_MASK) | ((column + y.step) & WORLD_MASK);
                axis = 1;
                step = y.step;
            } else {
                t = x.tMax;
                x.tMax += x.tDelta;
                column = (column + x.step * WORLD_SIZE) & (WORLD_SIZE * WORLD_SIZE - 1);
                axis = 0;
                step = x.step;
            }
            levels = world->solidLevels[column] | emptyLevels;
        }

        if ((levels >> (z.cell & WORLD_MASK)) & 1) {
            if (!InEmptyLevels(world, z)) {
                return ShadeFace(world, *world->cells[column * WORLD_SIZE + (z.cell & WORLD_MASK)], axis, step);
            }
            x.cell = column / WORLD_SIZE;
            y.cell = column % WORLD_SIZE;
            if (t >= RAY_RANGE || !CrossEmptyLevels(world, &x, &y, &z)) {
                return world->backgroundColour;
            }
            column = (x.cell & WORLD_MASK) * WORLD_SIZE + (y.cell & WORLD_MASK);
            levels = world->solidLevels[column] | emptyLevels;
        } else if (t >= RAY_RANGE) {
            return world->backgroundColour;
        }
    }
}

uint32_t CastRay(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row)
{
    Vec3 d = RotatedDirection(rayTable, column, row);
    // The ray starts 16 directions ahead of the camera.
    AxisWalk x = StartAxis(WrapAdd(rayTable->position.x, WrapMul16(d.x)), d.x, CrossingDistance(d.x));
    AxisWalk y = StartAxis(WrapAdd(rayTable->position.y, WrapMul16(d.y)), d.y, CrossingDistance(d.y));
    AxisWalk z = StartAxis(WrapAdd(rayTable->position.z, WrapMul16(d.z)), d.z, CrossingDistance(d.z));
    return WalkRay(world, x, y, z);
}

void RenderRowPortable(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line)
{
    // A walk ends on a branch that cannot be predicted, and the work after it waits. So
    // the next ray's divisions are made before this ray walks, and run alongside it.
    const Vec3& position = rayTable->position;
    Vec3 d = RotatedDirection(rayTable, 0, row);
    int64_t tDeltaX = CrossingDistance(d.x);
    int64_t tDeltaY = CrossingDistance(d.y);
    int64_t tDeltaZ = CrossingDistance(d.z);
    for (uint64_t column = 0; column < width; ++column) {
        AxisWalk x = StartAxis(WrapAdd(position.x, WrapMul16(d.x)), d.x, tDeltaX);
        AxisWalk y = StartAxis(WrapAdd(position.y, WrapMul16(d.y)), d.y, tDeltaY);
        AxisWalk z = StartAxis(WrapAdd(position.z, WrapMul16(d.z)), d.z, tDeltaZ);
        if (column + 1 < width) {
            d = RotatedDirection(rayTable, column + 1, row);
            tDeltaX = CrossingDistance(d.x);
            tDeltaY = CrossingDistance(d.y);
            tDeltaZ = CrossingDistance(d.z);
        }
        uint32_t colour = WalkRay(world, x, y, z);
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
