// Square root, sine, normalisation and cross product in 16.16 fixed point.
#include "math/fixed.h"

Fixed FixedSqrt(uint32_t x)
{
    // Base-2 digit by digit: 16 steps take the 32 bits of x, 8 more take zero bits, so the
    // root carries 8 fraction bits beyond those of x's own root.
    uint32_t root = 0;
    uint32_t remainder = 0;
    uint32_t bits = x;
    for (int step = 0; step < 24; ++step) {
        root *= 2;
        remainder = remainder * 4 + (bits >> 30);
        bits <<= 2;
        uint32_t trial = root * 2 + 1;
        if (remainder >= trial) {
            remainder -= trial;
            root += 1;
        }
    }
    return static_cast<Fixed>(root);
}

Fixed FixedSin(Fixed angle)
{
    // sin(angle) = cos(x) = -cos(b) = sin(t), with t folded into [-pi/2, pi/2].
    // |x| is taken as unsigned so that x = -32768.0 has a magnitude too.
    Fixed x = WrapSub(angle, FIXED_HALF_PI);
    uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    Fixed m = static_cast<Fixed>(magnitude % static_cast<uint32_t>(FIXED_TWO_PI));
    Fixed b = m - FIXED_PI;
    Fixed t = (b < 0 ? -b : b) - FIXED_HALF_PI;

    Fixed p2 = FixedMul(t, t);
    Fixed p3 = FixedMul(p2, t);
    Fixed result = t - p3 / 6;
    Fixed p5 = FixedMul(p3, p2);
    result += p5 / 120;
    Fixed p7 = FixedMul(p5, p2);
    result -= p7 / 5040;
    Fixed p9 = FixedMul(p7, p2);
    result += p9 / 362880;
    // The last term only ever moves the result by one unit toward zero, near t = +-pi/2.
    Fixed p11 = FixedMul(p9, p2);
    result -= (p11 >= 0 ? p11 + 30503123 : p11 - 30503123) / 39916800;
    return result;
}

Vec3 Normalize(Vec3 v)
{
    Fixed squaredLength = WrapAdd(WrapAdd(FixedMul(v.x, v.x), FixedMul(v.y, v.y)), FixedMul(v.z, v.z));
    int64_t length = FixedSqrt(static_cast<uint32_t>(squaredLength));
    if (length == 0) {
        return {0, 0, 0};
    }
    return {
        static_cast<Fixed>(static_cast<int64_t>(v.x) * 65536 / length),
        static_cast<Fixed>(static_cast<int64_t>(v.y) * 65536 / length),
        static_cast<Fixed>(static_cast<int64_t>(v.z) * 65536 / length),
    };
}

Vec3 Cross(Vec3 a, Vec3 b)
{
    return {
        WrapSub(FixedMul(a.y, b.z), FixedMul(a.z, b.y)),
        WrapSub(FixedMul(a.z, b.x), FixedMul(a.x, b.z)),
        WrapSub(FixedMul(a.x, b.y), FixedMul(a.y, b.x)),
    };
}
