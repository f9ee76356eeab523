// The fast ray walk of ray_caster.cpp for eight neighbouring pixels at once, in AVX2 lanes.
//
// The lanes and the rays they take are those of ray_lanes.h.
//
// This is the only file compiled with -mavx2, and it runs only after CpuHasAvx2. So it
// calls no inline function that other files share: the linker might keep this file's AVX2
// copy of it for the whole program. (RenderRowInLanes is instantiated with this file's own
// caster, so its copy is this file's alone, and the shading of ray_lane_shading.h is
// instantiated with this file's own lane type.)
#include "render/ray_caster_avx2.h"

#include "render/ray_lane_shading.h"
#include "render/ray_lanes.h"

#include <immintrin.h>

typedef __m256i Lanes;

constexpr int32_t LANE_COUNT = 8;

static Lanes Splat(int32_t value)
{
    return _mm256_set1_epi32(value);
}

// The product rule per lane: 64-bit product shifted right by 16, low 32 bits kept.
static Lanes MulShift16(Lanes a, Lanes b)
{
    Lanes even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 16);
    Lanes odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 16), 0xAA);
}

// (a * b) >> 40 per lane for a and b from 0 to 2^31 - 1.
static Lanes MulShift40(Lanes a, Lanes b)
{
    Lanes even = _mm256_srli_epi64(_mm256_mul_epu32(a, b), 40);
    Lanes odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, _mm256_srli_epi64(odd, 8), 0xAA);
}

static Lanes Select(Lanes mask, Lanes whenSet, Lanes otherwise)
{
    return _mm256_blendv_epi8(otherwise, whenSet, mask);
}

// One axis of eight rays, as StartAxis in ray_caster.cpp sets it up.
struct AxisLanes {
    Lanes cell; // 0 to 31
    Lanes step; // -1, 0 or +1
    Lanes tMax;
    Lanes tDelta;
    Lanes magnitude;
};

// `origin` and `direction` per lane; `tDelta` computed by the caller. Lanes whose
// magnitude is out of the 32-bit range are added to `unfit`.
static AxisLanes StartAxis(Lanes origin, Lanes direction, Lanes tDelta, Lanes* unfit)
{
    AxisLanes axis;
    axis.cell = _mm256_and_si256(_mm256_srai_epi32(origin, 16), Splat(WORLD_MASK));
    axis.step = _mm256_sign_epi32(Splat(1), direction);
    axis.tDelta = tDelta;
    axis.magnitude = _mm256_abs_epi32(direction);
    // The distance to the first crossing: the part of the cell ahead of the origin.
    Lanes fraction = _mm256_and_si256(origin, Splat(0xFFFF));
    Lanes falling = _mm256_cmpgt_epi32(_mm256_setzero_si256(), direction);
    Lanes ahead = Select(falling, fraction, _mm256_sub_epi32(Splat(65536), fraction));
    Lanes still = _mm256_cmpeq_epi32(direction, _mm256_setzero_si256());
    axis.tMax = Select(still, Splat(static_cast<int32_t>(RAY_RANGE)), MulShift16(ahead, tDelta));
    // A magnitude of 2^31 (abs of INT32_MIN) reads as negative and counts as too small.
    Lanes tooSmall = _mm256_andnot_si256(still, _mm256_cmpgt_epi32(Splat(SMALLEST_MAGNITUDE), axis.magnitude));
    Lanes tooLarge = _mm256_cmpgt_epi32(axis.magnitude, Splat(LARGEST_MAGNITUDE));
    *unfit = _mm256_or_si256(*unfit, _mm256_or_si256(tooSmall, tooLarge));
    return axis;
}

// 2^40 / |d| per lane, 0 for the still lanes and those too small to fit: the truncated
// double quotients, exact as CrossingDistance in ray_caster.cpp explains.
static Lanes CrossingDistances(Lanes magnitude)
{
    const __m256d dividend = _mm256_set1_pd(1099511627776.0); // 2^40
    __m256d low = _mm256_div_pd(dividend, _mm256_cvtepi32_pd(_mm256_castsi256_si128(magnitude)));
    __m256d high = _mm256_div_pd(dividend, _mm256_cvtepi32_pd(_mm256_extracti128_si256(magnitude, 1)));
    Lanes quotients = _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
    Lanes fits = _mm256_cmpgt_epi32(magnitude, Splat(SMALLEST_MAGNITUDE - 1));
    return _mm256_and_si256(quotients, fits);
}

// CrossUpTo for the lanes of `take`: every crossing at or before tLimit.
static void CrossUpTo(AxisLanes* axis, Lanes tLimit, Lanes take)
{
    take = _mm256_andnot_si256(_mm256_cmpgt_epi32(axis->tMax, tLimit), take);
    Lanes distance = _mm256_sub_epi32(tLimit, axis->tMax);
    Lanes estimate = MulShift40(_mm256_and_si256(distance, take), axis->magnitude);
    Lanes next = _mm256_add_epi32(estimate, Splat(1));
    Lanes oneMore = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_mullo_epi32(next, axis->tDelta), distance),
                                        Splat(-1));
    Lanes crossings = _mm256_and_si256(_mm256_sub_epi32(next, oneMore), take); // with the one at tMax
    axis->cell = _mm256_and_si256(_mm256_add_epi32(axis->cell, _mm256_mullo_epi32(axis->step, crossings)),
                                  Splat(WORLD_MASK));
    axis->tMax = _mm256_add_epi32(axis->tMax, _mm256_mullo_epi32(crossings, axis->tDelta));
}

// CrossEmptyLevels for every lane among the empty levels. Lanes that never leave them
// join `ended`; those whose jump would not end within the range join `unfit`.
static void CrossEmptyLevels(AxisLanes* x, AxisLanes* y, AxisLanes* z, int32_t highestSolidLevel, Lanes* ended,
                             Lanes* unfit)
{
    Lanes inEmpty = _mm256_cmpgt_epi32(z->cell, Splat(highestSolidLevel));
    Lanes still = _mm256_cmpeq_epi32(z->step, _mm256_setzero_si256());
    *ended = _mm256_or_si256(*ended, _mm256_and_si256(inEmpty, still));
    inEmpty = _mm256_andnot_si256(still, inEmpty);

    Lanes rising = _mm256_cmpgt_epi32(z->step, _mm256_setzero_si256());
    Lanes zSteps = Select(rising, _mm256_sub_epi32(Splat(WORLD_SIZE), z->cell),
                          _mm256_sub_epi32(z->cell, Splat(highestSolidLevel)));
    Lanes zStepsBefore = _mm256_sub_epi32(zSteps, Splat(1));
    Lanes tEnter = _mm256_add_epi32(z->tMax, _mm256_mullo_epi32(zStepsBefore, z->tDelta));
    Lanes tooFlat = _mm256_cmpgt_epi32(z->tDelta, Splat(STEEPEST_DELTA_IN_JUMP - 1));
    Lanes beyondRange = _mm256_cmpgt_epi32(tEnter, Splat(static_cast<int32_t>(RAY_RANGE - 1)));
    Lanes misfit = _mm256_and_si256(inEmpty, _mm256_or_si256(tooFlat, beyondRange));
    *unfit = _mm256_or_si256(*unfit, misfit);
    inEmpty = _mm256_andnot_si256(misfit, inEmpty);

    CrossUpTo(x, tEnter, inEmpty);
    CrossUpTo(y, tEnter, inEmpty);
    Lanes zCell = _mm256_and_si256(_mm256_add_epi32(z->cell, _mm256_mullo_epi32(z->step, zStepsBefore)),
                                   Splat(WORLD_MASK));
    z->cell = Select(inEmpty, zCell, z->cell);
    z->tMax = Select(inEmpty, tEnter, z->tMax);
}

// What the walk of a lane found: its last step's axis and the cell it entered.
struct LaneHits {
    Lanes hit;   // all ones where a solid cell was entered
    Lanes viaY;  // the entering step was along y
    Lanes viaZ;  // ... along z; otherwise along x
    Lanes cell;  // CellIndex of the cell entered
};

static LaneHits Walk(const VoxelWorld* world, AxisLanes x, AxisLanes y, AxisLanes z, Lanes active, Lanes* unfit)
{
    const int32_t* solidLevels = reinterpret_cast<const int32_t*>(world->solidLevels);
    const Lanes mask = Splat(WORLD_MASK);
    // The empty levels stop a lane as a solid cell does; after the walk, a lane stopped
    // there is one that came back among them, and CastRay takes it.
    const Lanes emptyLevels = Splat(static_cast<int32_t>(~uint32_t(0) << world->highestSolidLevel << 1));
    const Lanes lastInRange = Splat(static_cast<int32_t>(RAY_RANGE - 1));
    LaneHits found = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    while (!_mm256_testz_si256(active, active)) {
        // The nearest crossing, ties to the lower axis. Finished lanes step on unseen.
        Lanes yFirst = _mm256_cmpgt_epi32(x.tMax, y.tMax);
        Lanes tNearXY = _mm256_min_epi32(x.tMax, y.tMax);
        Lanes zFirst = _mm256_cmpgt_epi32(tNearXY, z.tMax);
        Lanes t = _mm256_min_epi32(tNearXY, z.tMax);
        Lanes takeX = _mm256_andnot_si256(_mm256_or_si256(yFirst, zFirst), Splat(-1));
        Lanes takeY = _mm256_andnot_si256(zFirst, yFirst);
        x.tMax = _mm256_add_epi32(x.tMax, _mm256_and_si256(takeX, x.tDelta));
        y.tMax = _mm256_add_epi32(y.tMax, _mm256_and_si256(takeY, y.tDelta));
        z.tMax = _mm256_add_epi32(z.tMax, _mm256_and_si256(zFirst, z.tDelta));
        x.cell = _mm256_and_si256(_mm256_add_epi32(x.cell, _mm256_and_si256(takeX, x.step)), mask);
        y.cell = _mm256_and_si256(_mm256_add_epi32(y.cell, _mm256_and_si256(takeY, y.step)), mask);
        z.cell = _mm256_and_si256(_mm256_add_epi32(z.cell, _mm256_and_si256(zFirst, z.step)), mask);

        Lanes column = _mm256_or_si256(_mm256_slli_epi32(x.cell, 5), y.cell);
        Lanes levels = _mm256_or_si256(_mm256_i32gather_epi32(solidLevels, column, 4), emptyLevels);
        Lanes solid = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srlv_epi32(levels, z.cell), Splat(1)), Splat(1));

        Lanes hitNow = _mm256_and_si256(active, solid);
        found.hit = _mm256_or_si256(found.hit, hitNow);
        found.viaY = Select(hitNow, takeY, found.viaY);
        found.viaZ = Select(hitNow, zFirst, found.viaZ);
        found.cell = Select(hitNow, _mm256_or_si256(_mm256_slli_epi32(column, 5), z.cell), found.cell);

        Lanes outOfRange = _mm256_cmpgt_epi32(t, lastInRange);
        active = _mm256_andnot_si256(_mm256_or_si256(solid, outOfRange), active);
    }
    Lanes backInEmpty = _mm256_and_si256(found.hit, _mm256_cmpgt_epi32(_mm256_and_si256(found.cell, Splat(WORLD_MASK)),
                                                                      Splat(world->highestSolidLevel)));
    *unfit = _mm256_or_si256(*unfit, backInEmpty);
    found.hit = _mm256_andnot_si256(backInEmpty, found.hit);
    return found;
}

namespace {
// The eight lanes as ray_lane_shading.h takes them.
struct ShadingLanes {
    typedef int32_t Words __attribute__((vector_size(32)));
    typedef uint32_t UnsignedWords __attribute__((vector_size(32)));
    static Words Select(Words mask, Words whenSet, Words otherwise)
    {
        return (Words)::Select((Lanes)mask, (Lanes)whenSet, (Lanes)otherwise);
    }
    static Words Max(Words a, Words b) { return (Words)_mm256_max_epi32((Lanes)a, (Lanes)b); }
    static Words MulShift16(Words a, Words b) { return (Words)::MulShift16((Lanes)a, (Lanes)b); }
};
typedef ShadingLanes::Words Words;
} // namespace

// ShadeFace for every lane that hit; the background colour elsewhere.
static Lanes ShadeHits(const VoxelWorld* world, const LaneHits& found, const AxisLanes& x, const AxisLanes& y,
                       const AxisLanes& z)
{
    // The cells' colour words, through their references; only hit lanes are read.
    const long long* cells = reinterpret_cast<const long long*>(world->cells);
    Lanes lowHits = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(found.hit));
    Lanes highHits = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(found.hit, 1));
    Lanes lowReferences = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), cells,
                                                      _mm256_castsi256_si128(found.cell), lowHits, 8);
    Lanes highReferences = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), cells,
                                                       _mm256_extracti128_si256(found.cell, 1), highHits, 8);
    __m128i lowColours = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), static_cast<const int*>(nullptr),
                                                     lowReferences, _mm256_castsi256_si128(found.hit), 1);
    __m128i highColours = _mm256_mask_i64gather_epi32(_mm_setzero_si128(), static_cast<const int*>(nullptr),
                                                      highReferences, _mm256_extracti128_si256(found.hit, 1), 1);
    Lanes colour = _mm256_set_m128i(highColours, lowColours);
    return (Lanes)ShadeLanes<ShadingLanes>(
        (Words)found.hit, (Words)found.viaY, (Words)found.viaZ, (Words)x.step, (Words)y.step, (Words)z.step,
        world->lightDirection, (Words)colour, world->backgroundColour);
}

// The eight pixels from `column` on; returns the lanes CastRay must redo, one bit each.
static int32_t CastEightRays(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row,
                             uint8_t* pixels)
{
    // The eight directions are 24 words, x y z x y z ...: three loads, and each component
    // picked out of them by two blends and a permutation. Then turned by the camera:
    // MatMulVec per lane.
    const Lanes* directions = reinterpret_cast<const Lanes*>(rayTable->directions + row * rayTable->width + column);
    Lanes words0 = _mm256_loadu_si256(directions);
    Lanes words1 = _mm256_loadu_si256(directions + 1);
    Lanes words2 = _mm256_loadu_si256(directions + 2);
    Lanes ax = _mm256_permutevar8x32_epi32(
        _mm256_blend_epi32(_mm256_blend_epi32(words0, words1, 0x92), words2, 0x24), _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    Lanes ay = _mm256_permutevar8x32_epi32(
        _mm256_blend_epi32(_mm256_blend_epi32(words0, words1, 0x24), words2, 0x49), _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    Lanes az = _mm256_permutevar8x32_epi32(
        _mm256_blend_epi32(_mm256_blend_epi32(words0, words1, 0x49), words2, 0x92), _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    const Mat3& m = rayTable->rotation;
    Lanes dx = _mm256_add_epi32(_mm256_add_epi32(MulShift16(Splat(m.m00), ax), MulShift16(Splat(m.m01), ay)),
                                MulShift16(Splat(m.m02), az));
    Lanes dy = _mm256_add_epi32(_mm256_add_epi32(MulShift16(Splat(m.m10), ax), MulShift16(Splat(m.m11), ay)),
                                MulShift16(Splat(m.m12), az));
    Lanes dz = _mm256_add_epi32(_mm256_add_epi32(MulShift16(Splat(m.m20), ax), MulShift16(Splat(m.m21), ay)),
                                MulShift16(Splat(m.m22), az));

    // The ray starts 16 directions ahead of the camera.
    const Vec3& position = rayTable->position;
    Lanes ox = _mm256_add_epi32(Splat(position.x), _mm256_slli_epi32(dx, 4));
    Lanes oy = _mm256_add_epi32(Splat(position.y), _mm256_slli_epi32(dy, 4));
    Lanes oz = _mm256_add_epi32(Splat(position.z), _mm256_slli_epi32(dz, 4));

    Lanes unfit = _mm256_setzero_si256();
    AxisLanes x = StartAxis(ox, dx, CrossingDistances(_mm256_abs_epi32(dx)), &unfit);
    AxisLanes y = StartAxis(oy, dy, CrossingDistances(_mm256_abs_epi32(dy)), &unfit);
    AxisLanes z = StartAxis(oz, dz, CrossingDistances(_mm256_abs_epi32(dz)), &unfit);

    Lanes ended = _mm256_setzero_si256();
    CrossEmptyLevels(&x, &y, &z, world->highestSolidLevel, &ended, &unfit);
    Lanes active = _mm256_andnot_si256(_mm256_or_si256(ended, unfit), Splat(-1));
    LaneHits found = Walk(world, x, y, z, active, &unfit);
    _mm256_storeu_si256(reinterpret_cast<Lanes*>(pixels), ShadeHits(world, found, x, y, z));
    return _mm256_movemask_ps(_mm256_castsi256_ps(unfit));
}

void RenderRowAvx2(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line)
{
    RenderRowInLanes<LANE_COUNT, CastEightRays>(world, rayTable, width, row, line);
}
