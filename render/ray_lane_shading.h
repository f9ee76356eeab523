// The shading of the lane walks' hits (AVX2, WebAssembly SIMD), written once for lanes of either width.
//
// The functions take a GCC/clang vector of 32-bit lanes, `Words`, and its unsigned twin,
// `UnsignedWords`: each lane walk names its own, so every copy is instantiated in its own
// file with that file's instruction set, and `static` keeps it there (the AVX2 file's copy
// must never serve the rest of the program).
#pragma once

#include "render/ray_caster.h"

// `whenSet` where `mask` is all ones, `otherwise` where it is zero.
template <typename Words>
static inline Words SelectLanes(Words mask, Words whenSet, Words otherwise)
{
    return (whenSet & mask) | (otherwise & ~mask);
}

// ShadeFace for every lane that hit, the background colour elsewhere. The face entered is the
// one crossed along z where `viaZ` is set, along y where `viaY` is, along x otherwise;
// `colour` is the cell's colour word in the lanes that hit. `MulShift16` is the walk's own
// product rule (a 64-bit product per lane, which each instruction set forms its own way).
// The light may be any vector, as the reference walk allows: the products that may wrap are
// taken unsigned, where wrapping is defined, as the walks' 32-bit multiplies give them.
template <typename Words, typename UnsignedWords, Words (*MulShift16)(Words, Words)>
static inline Words ShadeLanes(Words hit, Words viaY, Words viaZ, Words stepX, Words stepY, Words stepZ,
                               const Vec3& light, Words colour, uint32_t backgroundColour)
{
    const Words none = {};
    Words step = SelectLanes(viaZ, stepZ, SelectLanes(viaY, stepY, stepX));
    Words component = SelectLanes(viaZ, none + light.z, SelectLanes(viaY, none + light.y, none + light.x));
    // The component as the step meets it (the step is -1, 0 or +1), 0 where it is negative.
    Words met = (Words)((UnsignedWords)component * (UnsignedWords)step);
    Words facing = met & (met > 0);
    Words brightness = (Words)((UnsignedWords)MulShift16(facing, none + FACE_BRIGHTNESS_RANGE) +
                               uint32_t(FACE_BRIGHTNESS_FLOOR));

    // Each channel's 16.16 product with the brightness, integer part kept.
    const UnsignedWords by = (UnsignedWords)brightness;
    Words red = (Words)((UnsignedWords)((colour >> 16) & 0xFF) * by) >> 16;
    Words green = (Words)((UnsignedWords)((colour >> 8) & 0xFF) * by) >> 16;
    Words blue = (Words)((UnsignedWords)(colour & 0xFF) * by) >> 16;
    Words shaded = (red << 16) | (green << 8) | blue;
    return SelectLanes(hit, shaded, none + static_cast<int32_t>(backgroundColour));
}
