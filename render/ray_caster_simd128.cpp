// The fast ray walk of ray_caster.cpp for four neighbouring pixels at once, in WebAssembly SIMD lanes.
//
// The lanes and the rays they take are those of ray_lanes.h, the shading of the hits is
// ray_lane_shading.h's, and the set-up and the jump over the empty levels are
// ray_caster_avx2.cpp's. The walk differs: WebAssembly has no gather and no shift by a
// count per lane, so a lane tests a cell by loading its reference (one load per lane), not
// a bit of the level masks; and a lane that rises back into the empty levels walks on
// through them instead of being cast again.
#include "render/ray_caster_simd128.h"

#include "render/ray_lane_shading.h"
#include "render/ray_lanes.h"

#include <wasm_simd128.h>

typedef v128_t Lanes; // a vector of four int32_t

constexpr int32_t LANE_COUNT = 4;

static Lanes Splat(int32_t value)
{
    return wasm_i32x4_splat(value);
}

// The value as it stands, hidden from the optimiser. The products below need it: LLVM
// turns a product with a splat into an extension of the splat and a full i64x2.mul, which
// V8 builds from several instructions on x86-64, where extmul is one or two. So do the
// walk's masks: LLVM turns an and with a comparison's mask into a select, a bitselect
// against zero, which V8 builds from three instructions where the and is one.
static Lanes Opaque(Lanes value)
{
    __asm__("" : "+r"(value));
    return value;
}

// (a * b) >> shift per lane, the 64-bit product's low 32 bits after the shift. With 16 it is
// the product rule, for any signs: the low word of a 64-bit shift by 32 or less is the same
// for both shifts, and the logical one is a single instruction on x86-64 (the arithmetic one
// is not). With a larger shift the product's top bits reach the low word, so the lanes must
// then be from 0 to 2^31 - 1, where the signed product is the unsigned one.
static Lanes MulShift(Lanes a, Lanes b, uint32_t shift)
{
    a = Opaque(a);
    b = Opaque(b);
    Lanes low = wasm_u64x2_shr(wasm_i64x2_extmul_low_i32x4(a, b), shift);
    Lanes high = wasm_u64x2_shr(wasm_i64x2_extmul_high_i32x4(a, b), shift);
    return wasm_i32x4_shuffle(low, high, 0, 2, 4, 6);
}

// Addresses are 32 bits in wasm32: a lane holds one.
static_assert(sizeof(void*) == 4, "a lane holds an address");

static int32_t AddressWord(const void* address)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
}

template <int LANE>
static const uint8_t* AddressIn(Lanes addresses)
{
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(wasm_i32x4_extract_lane(addresses, LANE))));
}

static Lanes Select(Lanes mask, Lanes whenSet, Lanes otherwise)
{
    return wasm_v128_bitselect(whenSet, otherwise, mask);
}

// a and not b (the operands in the other order than x86's andnot).
static Lanes AndNot(Lanes a, Lanes b)
{
    return wasm_v128_andnot(a, b);
}

// One axis of four rays, as StartAxis in ray_caster.cpp sets it up.
struct AxisLanes {
    Lanes cell; // 0 to 31
    Lanes step; // -1, 0 or +1
    Lanes tMax;
    Lanes tDelta;
    Lanes magnitude;
};

// `origin` and `direction` per lane; `tDelta` computed by the caller. Lanes whose
// magnitude is too large for the 32-bit range (or 2^31, the abs of INT32_MIN, which reads
// as negative) are added to `unfit`; those from 1 to SMALLEST_MAGNITUDE - 1 to `slow`.
static AxisLanes StartAxis(Lanes origin, Lanes direction, Lanes tDelta, Lanes* unfit, Lanes* slow)
{
    AxisLanes axis;
    axis.cell = wasm_v128_and(wasm_i32x4_shr(origin, 16), Splat(WORLD_MASK));
    Lanes falling = wasm_i32x4_lt(direction, wasm_i32x4_const_splat(0));
    Lanes rising = wasm_i32x4_gt(direction, wasm_i32x4_const_splat(0));
    axis.step = wasm_i32x4_sub(falling, rising); // all ones count -1
    axis.tDelta = tDelta;
    axis.magnitude = wasm_i32x4_abs(direction);
    // The distance to the first crossing: the part of the cell ahead of the origin.
    Lanes fraction = wasm_v128_and(origin, Splat(0xFFFF));
    Lanes ahead = Select(falling, fraction, wasm_i32x4_sub(Splat(65536), fraction));
    Lanes still = wasm_i32x4_eq(direction, wasm_i32x4_const_splat(0));
    axis.tMax = Select(still, Splat(static_cast<int32_t>(RAY_RANGE)), MulShift(ahead, tDelta, 16));
    Lanes negative = wasm_i32x4_lt(axis.magnitude, wasm_i32x4_const_splat(0));
    Lanes tooLarge = wasm_i32x4_gt(axis.magnitude, Splat(LARGEST_MAGNITUDE));
    *unfit = wasm_v128_or(*unfit, wasm_v128_or(negative, tooLarge));
    *slow = AndNot(AndNot(wasm_i32x4_gt(Splat(SMALLEST_MAGNITUDE), axis.magnitude), still), negative);
    return axis;
}

// A slow axis (a magnitude from 1 to SMALLEST_MAGNITUDE - 1: tDelta is 2^30 or more)
// crosses at most once within the range. Its lanes hold its exact distances capped at
// INT32_MAX: the first crossing as it is, and tDelta as min(tDelta, INT32_MAX - first),
// so that the second comes out as min(first + tDelta, INT32_MAX) without overflow. Every
// distance of a fitting axis stays below INT32_MAX while its lane walks (below
// RAY_RANGE + 2^30), and a still axis's is RAY_RANGE, so the cap changes no comparison as
// long as one axis is not slow: here x or y, never z (CastFourRays casts those again). The
// jump over the empty levels, which ends below RAY_RANGE, takes the first crossing alone.
// Rare (rays nearly square to an axis): set up lane by lane, in 64 bits.
static void SetUpSlowLanes(AxisLanes* axis, Lanes origin, Lanes slow)
{
    int32_t lanes = wasm_i32x4_bitmask(slow);
    if (lanes == 0) {
        return;
    }
    int32_t tMax[LANE_COUNT];
    int32_t tDelta[LANE_COUNT];
    int32_t magnitude[LANE_COUNT];
    int32_t step[LANE_COUNT];
    int32_t origins[LANE_COUNT];
    wasm_v128_store(tMax, axis->tMax);
    wasm_v128_store(tDelta, axis->tDelta);
    wasm_v128_store(magnitude, axis->magnitude);
    wasm_v128_store(step, axis->step);
    wasm_v128_store(origins, origin);
    for (int32_t lane = 0; lane < LANE_COUNT; ++lane) {
        if ((lanes >> lane) & 1) {
            int64_t delta = int64_t(1099511627776 / uint64_t(magnitude[lane])); // 2^40 / |d|, as CrossingDistance
            int64_t fraction = origins[lane] & 0xFFFF;
            int64_t first = ((step[lane] > 0 ? 65536 - fraction : fraction) * delta) >> 16;
            int64_t capped = first < INT32_MAX ? first : INT32_MAX;
            tMax[lane] = static_cast<int32_t>(capped);
            tDelta[lane] = static_cast<int32_t>(delta < INT32_MAX - capped ? delta : INT32_MAX - capped);
        }
    }
    axis->tMax = wasm_v128_load(tMax);
    axis->tDelta = wasm_v128_load(tDelta);
}

// 2^40 / |d| per lane, 0 for the still lanes and those too small to fit: the truncated
// double quotients, exact as CrossingDistance in ray_caster.cpp explains.
static Lanes CrossingDistances(Lanes magnitude)
{
    const Lanes dividend = wasm_f64x2_const_splat(1099511627776.0); // 2^40
    // A whole number below 2^32 plus 2^52 is a double whose low word is that number: a
    // floor, an add and a shuffle, where a truncating conversion takes V8 several steps
    // for the saturation it must give out-of-range values (those lanes are masked off).
    const Lanes wholeToLowWord = wasm_f64x2_const_splat(4503599627370496.0); // 2^52
    Lanes low = wasm_f64x2_div(dividend, wasm_f64x2_convert_low_i32x4(magnitude));
    Lanes high = wasm_f64x2_div(dividend, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(magnitude, magnitude, 2, 3, 2, 3)));
    low = wasm_f64x2_add(wasm_f64x2_floor(low), wholeToLowWord);
    high = wasm_f64x2_add(wasm_f64x2_floor(high), wholeToLowWord);
    Lanes quotients = wasm_i32x4_shuffle(low, high, 0, 2, 4, 6);
    Lanes fits = wasm_i32x4_gt(magnitude, Splat(SMALLEST_MAGNITUDE - 1));
    return wasm_v128_and(quotients, fits);
}

// CrossUpTo for the lanes of `take`: every crossing at or before tLimit.
static void CrossUpTo(AxisLanes* axis, Lanes tLimit, Lanes take)
{
    take = AndNot(take, wasm_i32x4_gt(axis->tMax, tLimit));
    Lanes distance = wasm_i32x4_sub(tLimit, axis->tMax);
    Lanes estimate = MulShift(wasm_v128_and(distance, take), axis->magnitude, 40);
    Lanes next = wasm_i32x4_add(estimate, Splat(1));
    Lanes oneMore = wasm_v128_not(wasm_i32x4_gt(wasm_i32x4_mul(next, axis->tDelta), distance));
    Lanes crossings = wasm_v128_and(wasm_i32x4_sub(next, oneMore), take); // with the one at tMax
    axis->cell = wasm_v128_and(wasm_i32x4_add(axis->cell, wasm_i32x4_mul(axis->step, crossings)), Splat(WORLD_MASK));
    axis->tMax = wasm_i32x4_add(axis->tMax, wasm_i32x4_mul(crossings, axis->tDelta));
}

// CrossEmptyLevels for every lane among the empty levels. Lanes that never leave them
// join `ended`; those whose jump would not end within the range join `unfit`.
static void CrossEmptyLevels(AxisLanes* x, AxisLanes* y, AxisLanes* z, int32_t highestSolidLevel, Lanes* ended,
                             Lanes* unfit)
{
    Lanes inEmpty = wasm_i32x4_gt(z->cell, Splat(highestSolidLevel));
    Lanes still = wasm_i32x4_eq(z->step, wasm_i32x4_const_splat(0));
    *ended = wasm_v128_or(*ended, wasm_v128_and(inEmpty, still));
    inEmpty = AndNot(inEmpty, still);

    Lanes rising = wasm_i32x4_gt(z->step, wasm_i32x4_const_splat(0));
    Lanes zSteps = Select(rising, wasm_i32x4_sub(Splat(WORLD_SIZE), z->cell), wasm_i32x4_sub(z->cell, Splat(highestSolidLevel)));
    Lanes zStepsBefore = wasm_i32x4_sub(zSteps, Splat(1));
    Lanes tEnter = wasm_i32x4_add(z->tMax, wasm_i32x4_mul(zStepsBefore, z->tDelta));
    Lanes tooFlat = wasm_i32x4_gt(z->tDelta, Splat(STEEPEST_DELTA_IN_JUMP - 1));
    Lanes beyondRange = wasm_i32x4_gt(tEnter, Splat(static_cast<int32_t>(RAY_RANGE - 1)));
    Lanes misfit = wasm_v128_and(inEmpty, wasm_v128_or(tooFlat, beyondRange));
    *unfit = wasm_v128_or(*unfit, misfit);
    inEmpty = AndNot(inEmpty, misfit);

    CrossUpTo(x, tEnter, inEmpty);
    CrossUpTo(y, tEnter, inEmpty);
    Lanes zCell = wasm_v128_and(wasm_i32x4_add(z->cell, wasm_i32x4_mul(z->step, zStepsBefore)), Splat(WORLD_MASK));
    z->cell = Select(inEmpty, zCell, z->cell);
    z->tMax = Select(inEmpty, tEnter, z->tMax);
}

// The word at each lane's address: one load per lane.
static Lanes LoadWords(Lanes addresses)
{
    Lanes loaded = wasm_v128_load32_zero(AddressIn<0>(addresses));
    loaded = wasm_v128_load32_lane(AddressIn<1>(addresses), loaded, 1);
    loaded = wasm_v128_load32_lane(AddressIn<2>(addresses), loaded, 2);
    return wasm_v128_load32_lane(AddressIn<3>(addresses), loaded, 3);
}

// What the walk of a lane found: its last step's axis and the cell it entered.
struct LaneHits {
    Lanes hit;       // all ones where a solid cell was entered
    Lanes viaY;      // the entering step was along y
    Lanes viaZ;      // ... along z; otherwise along x
    Lanes reference; // the cell's reference: its colour word
};

// One axis's part of the cell's byte offset in world->cells, and what a step adds to it.
struct CellOffset {
    Lanes offset;
    Lanes step;
    Lanes mask;
};

static CellOffset OffsetOf(const AxisLanes& axis, int32_t scale)
{
    return {wasm_i32x4_mul(axis.cell, Splat(scale)), wasm_i32x4_mul(axis.step, Splat(scale)), Splat(WORLD_MASK * scale)};
}

// A step adds the axis's step where `take` is set; the offset wraps within the axis.
static Lanes StepOffset(const CellOffset& axis, Lanes take)
{
    return wasm_v128_and(wasm_i32x4_add(axis.offset, wasm_v128_and(take, axis.step)), axis.mask);
}

// The lanes walk cell by cell, also through the empty levels if one rises into them (every
// cell there is empty, so the pixel is the plain walk's): the test of a cell is its
// reference alone, loaded from its byte offset, the sum of the three axes' parts.
static LaneHits Walk(const VoxelWorld* world, AxisLanes x, AxisLanes y, AxisLanes z, Lanes active)
{
    CellOffset cx = OffsetOf(x, 4 * WORLD_SIZE * WORLD_SIZE);
    CellOffset cy = OffsetOf(y, 4 * WORLD_SIZE);
    CellOffset cz = OffsetOf(z, 4);
    const Lanes cells = Splat(AddressWord(world->cells));
    const Lanes lastInRange = Splat(static_cast<int32_t>(RAY_RANGE - 1));
    const Lanes zero = wasm_i32x4_const_splat(0);
    LaneHits found = {zero, zero, zero, zero};
    // A lane ends on a solid cell or out of range, a few times in a walk of many steps:
    // what it found is kept, and whether the walk goes on asked, only then.
    bool walking = wasm_v128_any_true(active);
    while (walking) {
        // The nearest crossing, ties to the lower axis. Finished lanes step on unseen.
        Lanes yFirst = Opaque(wasm_i32x4_gt(x.tMax, y.tMax));
        Lanes tNearXY = wasm_i32x4_min(x.tMax, y.tMax);
        Lanes zFirst = Opaque(wasm_i32x4_gt(tNearXY, z.tMax));
        Lanes t = wasm_i32x4_min(tNearXY, z.tMax);
        Lanes takeX = wasm_v128_not(wasm_v128_or(yFirst, zFirst));
        Lanes takeY = AndNot(yFirst, zFirst);
        x.tMax = wasm_i32x4_add(x.tMax, wasm_v128_and(takeX, x.tDelta));
        y.tMax = wasm_i32x4_add(y.tMax, wasm_v128_and(takeY, y.tDelta));
        z.tMax = wasm_i32x4_add(z.tMax, wasm_v128_and(zFirst, z.tDelta));
        cx.offset = StepOffset(cx, takeX);
        cy.offset = StepOffset(cy, takeY);
        cz.offset = StepOffset(cz, zFirst);

        // A cell's reference is null when it is empty; the memory lies below 2^31.
        Lanes address = wasm_i32x4_add(wasm_i32x4_add(cells, cx.offset), wasm_i32x4_add(cy.offset, cz.offset));
        Lanes reference = LoadWords(address);
        Lanes solid = Opaque(wasm_i32x4_gt(reference, zero));
        Lanes outOfRange = Opaque(wasm_i32x4_gt(t, lastInRange));
        Lanes endsNow = wasm_v128_and(active, wasm_v128_or(solid, outOfRange));
        if (wasm_v128_any_true(endsNow)) {
            Lanes hitNow = wasm_v128_and(active, solid);
            found.hit = wasm_v128_or(found.hit, hitNow);
            found.viaY = Select(hitNow, takeY, found.viaY);
            found.viaZ = Select(hitNow, zFirst, found.viaZ);
            found.reference = Select(hitNow, reference, found.reference);
            active = AndNot(active, endsNow);
            walking = wasm_v128_any_true(active);
        }
    }
    return found;
}

namespace {
// The four lanes as ray_lane_shading.h takes them.
struct ShadingLanes {
    typedef Lanes Words;
    typedef uint32_t UnsignedWords __attribute__((vector_size(16)));
    static Lanes Select(Lanes mask, Lanes whenSet, Lanes otherwise) { return ::Select(mask, whenSet, otherwise); }
    static Lanes Max(Lanes a, Lanes b) { return wasm_i32x4_max(a, b); }
    static Lanes MulShift16(Lanes a, Lanes b) { return MulShift(a, b, 16); }
};
} // namespace

// ShadeFace for every lane that hit; the background colour elsewhere.
static Lanes ShadeHits(const VoxelWorld* world, const LaneHits& found, const AxisLanes& x, const AxisLanes& y,
                       const AxisLanes& z)
{
    // The cells' colour words, through their references; a lane that hit nothing reads
    // the background colour, without a branch.
    Lanes references = Select(found.hit, found.reference, Splat(AddressWord(&world->backgroundColour)));
    Lanes colour = LoadWords(references);
    return ShadeLanes<ShadingLanes>(found.hit, found.viaY, found.viaZ, x.step, y.step, z.step, world->lightDirection,
                                    colour, world->backgroundColour);
}

// The four pixels from `column` on; returns the lanes CastRay must redo, one bit each.
static int32_t CastFourRays(const VoxelWorld* world, const RayTable* rayTable, uint64_t column, uint64_t row,
                            uint8_t* pixels)
{
    // The four directions are 12 words, x y z x y z ...: three loads, and each component
    // picked out of them by two shuffles. Then turned by the camera: MatMulVec per lane.
    const Vec3* directions = rayTable->directions + row * rayTable->width + column;
    Lanes words0 = wasm_v128_load(directions);
    Lanes words1 = wasm_v128_load(reinterpret_cast<const uint8_t*>(directions) + 16);
    Lanes words2 = wasm_v128_load(reinterpret_cast<const uint8_t*>(directions) + 32);
    Lanes ax = wasm_i32x4_shuffle(wasm_i32x4_shuffle(words0, words1, 0, 3, 6, 0), words2, 0, 1, 2, 5);
    Lanes ay = wasm_i32x4_shuffle(wasm_i32x4_shuffle(words0, words1, 1, 4, 7, 0), words2, 0, 1, 2, 6);
    Lanes az = wasm_i32x4_shuffle(wasm_i32x4_shuffle(words0, words1, 2, 5, 0, 0), words2, 0, 1, 4, 7);
    const Mat3& m = rayTable->rotation;
    Lanes dx = wasm_i32x4_add(wasm_i32x4_add(MulShift(Splat(m.m00), ax, 16), MulShift(Splat(m.m01), ay, 16)),
                              MulShift(Splat(m.m02), az, 16));
    Lanes dy = wasm_i32x4_add(wasm_i32x4_add(MulShift(Splat(m.m10), ax, 16), MulShift(Splat(m.m11), ay, 16)),
                              MulShift(Splat(m.m12), az, 16));
    Lanes dz = wasm_i32x4_add(wasm_i32x4_add(MulShift(Splat(m.m20), ax, 16), MulShift(Splat(m.m21), ay, 16)),
                              MulShift(Splat(m.m22), az, 16));

    // The ray starts 16 directions ahead of the camera.
    const Vec3& position = rayTable->position;
    Lanes ox = wasm_i32x4_add(Splat(position.x), wasm_i32x4_shl(dx, 4));
    Lanes oy = wasm_i32x4_add(Splat(position.y), wasm_i32x4_shl(dy, 4));
    Lanes oz = wasm_i32x4_add(Splat(position.z), wasm_i32x4_shl(dz, 4));

    Lanes unfit = wasm_i32x4_const_splat(0);
    Lanes slowX = wasm_i32x4_const_splat(0);
    Lanes slowY = wasm_i32x4_const_splat(0);
    Lanes slowZ = wasm_i32x4_const_splat(0);
    AxisLanes x = StartAxis(ox, dx, CrossingDistances(wasm_i32x4_abs(dx)), &unfit, &slowX);
    AxisLanes y = StartAxis(oy, dy, CrossingDistances(wasm_i32x4_abs(dy)), &unfit, &slowY);
    AxisLanes z = StartAxis(oz, dz, CrossingDistances(wasm_i32x4_abs(dz)), &unfit, &slowZ);
    unfit = wasm_v128_or(unfit, slowZ);
    SetUpSlowLanes(&x, ox, AndNot(slowX, unfit));
    SetUpSlowLanes(&y, oy, AndNot(slowY, unfit));

    Lanes ended = wasm_i32x4_const_splat(0);
    CrossEmptyLevels(&x, &y, &z, world->highestSolidLevel, &ended, &unfit);
    Lanes active = wasm_v128_not(wasm_v128_or(ended, unfit));
    LaneHits found = Walk(world, x, y, z, active);
    wasm_v128_store(pixels, ShadeHits(world, found, x, y, z));
    return wasm_i32x4_bitmask(unfit);
}

void RenderRowSimd128(const VoxelWorld* world, const RayTable* rayTable, uint64_t width, uint64_t row, uint8_t* line)
{
    RenderRowInLanes<LANE_COUNT, CastFourRays>(world, rayTable, width, row, line);
}
