// The product rule, FixedSqrt, FixedSin, Normalize, Cross and MatMulVec, to the unit.
#include "math/fixed.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FixedConstants, AreTruncatedOnTheirOwn)
{
    EXPECT_EQ(FIXED_ONE, 0x10000);
    EXPECT_EQ(FIXED_PI, 2 * FIXED_HALF_PI + 1);
    EXPECT_EQ(FIXED_TWO_PI, 2 * FIXED_PI);
}

TEST(FixedMul, RoundsTowardMinusInfinityAndWraps)
{
    struct Case { Fixed a, b, expected; };
    const Case cases[] = {
        {-1, 32768, -1},
        {1, 32768, 0},
        {65536, 65536, 65536},
        {-65536, 98304, -98304},
        {0x7FFF0000, 0x20000, -131072}, // 32767.0 x 2.0 wraps
        {INT32_MIN, INT32_MIN, 0},      // 2^62 >> 16 = 2^46: low 32 bits are 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedMul(c.a, c.b), c.expected) << c.a << " x " << c.b;
    }
}

TEST(WrapAdd, WrapsInThirtyTwoBits)
{
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(WrapAdd(-5, 3), -2);
    EXPECT_EQ(WrapMul16(-FIXED_ONE), -16 * FIXED_ONE);
    EXPECT_EQ(WrapMul16(0x08000000), INT32_MIN);
    EXPECT_EQ(WrapMul16(0x10000001), 16);
}

TEST(FixedSqrt, GivesTheListedRoots)
{
    struct Case { uint32_t x; Fixed expected; };
    const Case cases[] = {
        {0, 0}, {1, 256}, {2, 362}, {65536, 65536}, {131072, 92681}, {262144, 131072},
        {0x80000000u, 11863283}, {0xFFFFFFFFu, 16777215},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedSqrt(c.x), c.expected) << c.x;
    }
}

// floor(sqrt(x * 65536)) exactly, by correcting a floating-point guess.
static uint64_t ExactRoot(uint32_t x)
{
    uint64_t n = static_cast<uint64_t>(x) << 16;
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (root * root > n) --root;
    while ((root + 1) * (root + 1) <= n) ++root;
    return root;
}

TEST(FixedSqrt, IsTheFloorOfTheTrueRootOverTheUnsignedRange)
{
    // A stride that is prime to every power of two reaches all residues of the low bits;
    // the ends of the range and the neighbours of perfect squares are checked one by one.
    for (uint64_t x = 0; x <= 0xFFFFFFFFu; x += 65521) {
        ASSERT_EQ(static_cast<uint64_t>(FixedSqrt(static_cast<uint32_t>(x))), ExactRoot(static_cast<uint32_t>(x))) << x;
    }
    for (uint32_t x = 0xFFFFFFFFu - 100000; x != 0; ++x) {
        ASSERT_EQ(static_cast<uint64_t>(FixedSqrt(x)), ExactRoot(x)) << x;
    }
    for (uint32_t x = 0; x < 100000; ++x) {
        ASSERT_EQ(static_cast<uint64_t>(FixedSqrt(x)), ExactRoot(x)) << x;
    }
    for (uint64_t r = 1; r < 65536; r += 7) {
        for (uint64_t x : {r * r - 1, r * r, r * r + 1}) {
            ASSERT_EQ(static_cast<uint64_t>(FixedSqrt(static_cast<uint32_t>(x))), ExactRoot(static_cast<uint32_t>(x))) << x;
        }
    }
}

TEST(FixedSin, GivesTheListedValues)
{
    struct Case { Fixed angle, expected; };
    const Case cases[] = {
        {0, 1}, {1, 2}, {25736, 25081}, {51471, 46342}, {65536, 55147}, {-65536, -55146},
        {102943, 65535}, {102944, 65536}, {-102943, -65537}, {205887, 0}, {308830, -65535},
        {411774, 1}, {1000000, 28455}, {3276800, -17187},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedSin(c.angle), c.expected) << c.angle;
    }
}

TEST(FixedSin, StaysWithinFourUnitsOfTheTrueSineOverTwoTurnsEachWay)
{
    for (Fixed angle = -2 * FIXED_TWO_PI; angle <= 2 * FIXED_TWO_PI; ++angle) {
        double truth = std::sin(angle / 65536.0) * 65536.0;
        ASSERT_LE(std::fabs(FixedSin(angle) - truth), 4.0) << angle;
    }
}

TEST(FixedSin, ReducesTheMostNegativeOffsetLikeAnyOther)
{
    // angle - pi/2 is -32768.0 here, whose magnitude 2^31 leaves 82238 after whole turns:
    // the same reduction as the angle 82238 + pi/2 (x = 82238), not a wrapped negative one.
    EXPECT_EQ(FixedSin(INT32_MIN + FIXED_HALF_PI), FixedSin(82238 + FIXED_HALF_PI));
    EXPECT_EQ(FixedSin(INT32_MIN + FIXED_HALF_PI + 1), FixedSin(82237 + FIXED_HALF_PI));
    // x wraps to +32767.99 for the most negative angle.
    EXPECT_EQ(FixedSin(INT32_MIN), FixedSin(static_cast<Fixed>(2147380705u % 411774u) + FIXED_HALF_PI));
}

TEST(Normalize, GivesTheListedUnitVectors)
{
    struct Case { Vec3 v, expected; };
    const Case cases[] = {
        {{196608, 0, 262144}, {39321, 0, 52428}},
        {{-196608, 0, 0}, {-65536, 0, 0}},
        {{65536, 65536, 0}, {46341, 46341, 0}},
        {{65536, 39321, 0}, {56196, 33717, 0}},
        {{196608, 26214, -196608}, {46136, 6151, -46136}},
        {{256, 0, 0}, {65536, 0, 0}},
        {{0, 0, -5 * 65536}, {0, 0, -65536}},
    };
    for (const Case& c : cases) {
        Vec3 n = Normalize(c.v);
        EXPECT_EQ(n.x, c.expected.x) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_EQ(n.y, c.expected.y) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_EQ(n.z, c.expected.z) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(Normalize, GivesZeroWhenTheSquaredLengthIsZero)
{
    // Too short to square (every component within 255 units), or long enough that the
    // 32-bit squared length wraps to exactly 0 (256.0 squared is 2^32).
    const Vec3 cases[] = {{0, 0, 0}, {255, -255, 255}, {1, 0, 0}, {256 * 65536, 0, 0}};
    for (const Vec3& v : cases) {
        Vec3 n = Normalize(v);
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.y, 0);
        EXPECT_EQ(n.z, 0);
    }
}

TEST(Cross, FollowsTheRightHandRuleAndRoundsEachProduct)
{
    struct Case { Vec3 a, b, expected; };
    const Case cases[] = {
        {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}},
        {{0, 65536, 0}, {0, 0, 65536}, {65536, 0, 0}},
        {{0, 0, 65536}, {65536, 0, 0}, {0, 65536, 0}},
        {{-1, 0, 0}, {0, 32768, 0}, {0, 0, -1}},
        {{0, 65536, 0}, {65536, 0, 0}, {0, 0, -65536}},
    };
    for (const Case& c : cases) {
        Vec3 r = Cross(c.a, c.b);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.z, c.expected.z);
    }
}

TEST(MatMulVec, RoundsEachProductAndAddsInThirtyTwoBits)
{
    const Mat3 identity = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    Vec3 v = {-12345, 67890, -1};
    Vec3 same = MatMulVec(identity, v);
    EXPECT_EQ(same.x, v.x);
    EXPECT_EQ(same.y, v.y);
    EXPECT_EQ(same.z, v.z);

    // Three halves of -1 unit: each rounds to -1 on its own, so the row gives -3, not -2.
    const Mat3 halves = {32768, 32768, 32768, 1, 2, 3, 0x7FFF0000, 0x7FFF0000, 0};
    Vec3 r = MatMulVec(halves, {-1, -1, -1});
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.y, -1 + -1 + -1);
    // 32767.0 + 32767.0 wraps.
    Vec3 w = MatMulVec(halves, {65536, 65536, 0});
    EXPECT_EQ(w.z, WrapAdd(0x7FFF0000, 0x7FFF0000));
    EXPECT_EQ(w.y, 3);
}
