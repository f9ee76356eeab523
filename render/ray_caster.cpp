// The fast ray walk: the reference walk's steps and tie rules, with the empty levels above
// the terrain crossed in one jump and the cell tests made on the world's level masks.
#include "render/ray_caster.h"

// x86-64 has SSE2 everywhere and AVX2 on some processors; a WebAssembly module built with
// SIMD walks in its lanes, one without it with the plain code.
#if defined(__x86_64__)
#include "render/cpu_features.h"
#include "render/ray_caster_avx2.h"

#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include "render/ray_caster_simd128.h"
#endif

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

// The FaceBrightness of the face entered by each step: [axis][step + 1]. Made once per row,
// so that a hit costs three products and no call.
struct FaceBrightnessTable {
    Fixed ofStep[3][3];
};

static FaceBrightnessTable LightFaces(const VoxelWorld* world)
{
    FaceBrightnessTable faces;
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (int32_t step = -1; step <= 1; ++step) {
            faces.ofStep[axis][step + 1] = FaceBrightness(world, axis, step);
        }
    }
    return faces;
}

// The walk from the ray's set-up, state in registers, cells tested on the level masks.
__attribute__((always_inline)) static inline uint32_t WalkRay(const VoxelWorld* world, const FaceBrightnessTable& faces,
                                                              AxisWalk x, AxisWalk y, AxisWalk z)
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
        Fixed brightness;
        if (z.tMax < x.tMax && z.tMax < y.tMax) {
            t = z.tMax;
            z.tMax += z.tDelta;
            z.cell += z.step;
            brightness = faces.ofStep[2][z.step + 1];
        } else {
            if (y.tMax < x.tMax) {
                t = y.tMax;
                y.tMax += y.tDelta;
                column = (column & ~WORLD_MASK) | ((column + y.step) & WORLD_MASK);
                brightness = faces.ofStep[1][y.step + 1];
            } else {
                t = x.tMax;
                x.tMax += x.tDelta;
                column = (column + x.step * WORLD_SIZE) & (WORLD_SIZE * WORLD_SIZE - 1);
                brightness = faces.ofStep[0][x.step + 1];
            }
            levels = world->solidLevels[column] | emptyLevels;
        }

        if ((levels >> (z.cell & WORLD_MASK)) & 1) {
            if (!InEmptyLevels(world, z)) {
                return Shade(*world->cells[column * WORLD_SIZE + (z.cell & WORLD_MASK)], brightness);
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
    return WalkRay(world, LightFaces(world), x, y, z);
}

// Rays are set up this many columns at a time, ahead of their walks: a group's setup
// stays in the first-level cache and well below a page of stack.
constexpr uint64_t SETUP_GROUP = 64;
static_assert(SETUP_GROUP % 2 == 0, "the divisions go in pairs");

// The crossing distances of one axis for two rays at once, as CrossingDistance gives
// them: on x86-64 one SSE2 division makes both quotients, and a still axis is masked to 0.
static void CrossingDistancePair(Fixed first, Fixed second, int64_t* distances)
{
#if defined(__x86_64__)
    const __m128d signBit = _mm_set1_pd(-0.0);
    __m128d magnitude = _mm_andnot_pd(signBit, _mm_cvtepi32_pd(_mm_setr_epi32(first, second, 0, 0)));
    __m128d moving = _mm_cmpneq_pd(magnitude, _mm_setzero_pd());
    __m128d quotient = _mm_and_pd(_mm_div_pd(_mm_set1_pd(1099511627776.0), magnitude), moving); // 2^40
    distances[0] = _mm_cvttsd_si64(quotient);
    distances[1] = _mm_cvttsd_si64(_mm_unpackhi_pd(quotient, quotient));
#else
    distances[0] = CrossingDistance(first);
    distances[1] = CrossingDistance(second);
#endif
}

void RenderRowPortable(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line)
{
    // A walk ends on a branch that cannot be predicted, and a division after it would wait
    // for it. So a group's directions and divisions are all made first, then its walks.
    const Vec3& position = rayTable->position;
    const FaceBrightnessTable faces = LightFaces(world);
    Vec3 directions[SETUP_GROUP];
    int64_t tDeltas[3][SETUP_GROUP];
    for (uint64_t first = 0; first < width; first += SETUP_GROUP) {
        uint64_t count = width - first < SETUP_GROUP ? width - first : SETUP_GROUP;
        for (uint64_t k = 0; k < count; ++k) {
            directions[k] = RotatedDirection(rayTable, first + k, row);
        }
        if (count % 2 != 0) {
            directions[count] = directions[count - 1]; // the last pair's spare half, not walked
        }
        for (uint64_t k = 0; k < count; k += 2) {
            CrossingDistancePair(directions[k].x, directions[k + 1].x, &tDeltas[0][k]);
            CrossingDistancePair(directions[k].y, directions[k + 1].y, &tDeltas[1][k]);
            CrossingDistancePair(directions[k].z, directions[k + 1].z, &tDeltas[2][k]);
        }
        for (uint64_t k = 0; k < count; ++k) {
            const Vec3& d = directions[k];
            AxisWalk x = StartAxis(WrapAdd(position.x, WrapMul16(d.x)), d.x, tDeltas[0][k]);
            AxisWalk y = StartAxis(WrapAdd(position.y, WrapMul16(d.y)), d.y, tDeltas[1][k]);
            AxisWalk z = StartAxis(WrapAdd(position.z, WrapMul16(d.z)), d.z, tDeltas[2][k]);
            uint32_t colour = WalkRay(world, faces, x, y, z);
            // The frame buffer promises only byte alignment.
            __builtin_memcpy(line + 4 * (first + k), &colour, 4);
        }
    }
}

// The processor's answer, once asked (null before). Only the main thread asks.
static constinit RowRenderer fastestRowRenderer = nullptr;

RowRenderer FastestRowRenderer()
{
    if (!fastestRowRenderer) {
#if defined(__x86_64__)
        fastestRowRenderer = CpuHasAvx2() ? RenderRowAvx2 : RenderRowPortable;
#elif defined(__wasm_simd128__)
        fastestRowRenderer = RenderRowSimd128; // the module was built for SIMD: the host has it
#else
        fastestRowRenderer = RenderRowPortable;
#endif
    }
    return fastestRowRenderer;
}

void RenderBand(void* bandJob)
{
    const BandJob* band = static_cast<const BandJob*>(bandJob);
    RowRenderer renderRow = band->renderRow ? band->renderRow : RenderRowPortable;
    for (uint64_t row = band->firstRow; row < band->endRow; ++row) {
        renderRow(band->world, band->rayTable, band->width, row, band->pixels + row * band->rowStride);
    }
}
