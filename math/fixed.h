// 16.16 fixed-point numbers, vectors and matrices, with the product rule and its routines.
#pragma once

#include <stdint.h>

// v stands for v / 65536: 16 integer bits (sign included), 16 fraction bits.
typedef int32_t Fixed;

struct Vec3 {
    Fixed x, y, z;
};

// Row-major: the first digit is the row, the second the column.
struct Mat3 {
    Fixed m00, m01, m02;
    Fixed m10, m11, m12;
    Fixed m20, m21, m22;
};

constexpr Fixed FIXED_ONE = 65536;
constexpr Fixed FIXED_HALF_PI = 102943; // each constant truncated on its own
constexpr Fixed FIXED_PI = 205887;
constexpr Fixed FIXED_TWO_PI = 411774;

// Sums of Fixed values wrap in 32 bits; unsigned arithmetic makes the wrap defined.
constexpr Fixed WrapAdd(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr Fixed WrapSub(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// 16 v in 32 bits, wrapping like the sums.
constexpr Fixed WrapMul16(Fixed v)
{
    return static_cast<Fixed>(static_cast<uint32_t>(v) * 16u);
}

// The product rule: 64-bit product, arithmetic shift right by 16 (toward minus infinity),
// low 32 bits kept.
constexpr Fixed FixedMul(Fixed a, Fixed b)
{
    return static_cast<Fixed>((static_cast<int64_t>(a) * b) >> 16);
}

// Each product rounded on its own, the three added in 32 bits; not normalised.
constexpr Vec3 MatMulVec(const Mat3& m, Vec3 v)
{
    return {
        WrapAdd(WrapAdd(FixedMul(m.m00, v.x), FixedMul(m.m01, v.y)), FixedMul(m.m02, v.z)),
        WrapAdd(WrapAdd(FixedMul(m.m10, v.x), FixedMul(m.m11, v.y)), FixedMul(m.m12, v.z)),
        WrapAdd(WrapAdd(FixedMul(m.m20, v.x), FixedMul(m.m21, v.y)), FixedMul(m.m22, v.z)),
    };
}

// floor(sqrt(x * 65536)) with x read as unsigned: the root of x as a Fixed, rounded down.
Fixed FixedSqrt(uint32_t x);

// Sine of an angle in Fixed radians, from a six-term series (t to t^11) over the angle folded
// into [-pi/2, pi/2]; cos(a) is FixedSin(a + FIXED_HALF_PI).
Fixed FixedSin(Fixed angle);

// v divided by its length. A vector whose squared length comes to 0 has no direction:
// it gives (0, 0, 0).
Vec3 Normalize(Vec3 v);

// a x b, each product rounded on its own before the 32-bit difference.
Vec3 Cross(Vec3 a, Vec3 b);
