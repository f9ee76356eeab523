// The shading of the lane walks' hits (AVX2, WebAssembly SIMD), written once for lanes of either width.
//
// ShadeLanes takes the walk's lane type `L`, a small record of each walk's own:
//   L::Words, L::UnsignedWords   its lanes as GCC/clang vectors of int32_t and uint32_t;
//   L::Select(mask, a, b)        a where the mask is all ones, b where it is zero;
//   L::Max(a, b)                 the signed maximum per lane;
//   L::MulShift16(a, b)          the product rule per lane, from the 64-bit product.
// Everything else is the vectors' own arithmetic. Each walk's file declares its lane type in
// an unnamed namespace and the template here is static, so every copy is its own file's,
// compiled with that file's instruction set (the AVX2 copy must never serve other files).
#pragma once

#include "render/ray_caster.h"

// ShadeFace for every lane that hit, the background colour elsewhere. The face entered is the
// one crossed along z where `viaZ` is set, along y where `viaY` is, along x otherwise;
// `colour` is the cell's colour word in the lanes that hit. The light may be any vector, as
// the reference walk allows: the products that may wrap are taken unsigned, where wrapping
// is defined, as the walks' 32-bit multiplies give them.
template <typename L>
static inline typename L::Words ShadeLanes(typename L::Words hit, typename L::Words viaY, typename L::Words viaZ,
                                           typename L::Words stepX, typename L::Words stepY, typename L::Words stepZ,
                                           const Vec3& light, typename L::Words colour, uint32_t backgroundColour)
{
    typedef typename L::Words Words;
    typedef typename L::UnsignedWords UnsignedWords;
    const Words none = {};
    Words step = L::Select(viaZ, stepZ, L::Select(viaY, stepY, stepX));
    Words component = L::Select(viaZ, none + light.z, L::Select(viaY, none + light.y, none + light.x));
    // The component as the step meets it (the step is -1, 0 or +1), 0 where it is negative.
    Words facing = L::Max((Words)((UnsignedWords)component * (UnsignedWords)step), none);
    Words brightness = (Words)((UnsignedWords)L::MulShift16(facing, none + FACE_BRIGHTNESS_RANGE) +
                               uint32_t(FACE_BRIGHTNESS_FLOOR));

    // Each channel's 16.16 product with the brightness, integer part kept.
    const UnsignedWords by = (UnsignedWords)brightness;
    Words red = (Words)((UnsignedWords)((colour >> 16) & 0xFF) * by) >> 16;
    Words green = (Words)((UnsignedWords)((colour >> 8) & 0xFF) * by) >> 16;
    Words blue = (Words)((UnsignedWords)(colour & 0xFF) * by) >> 16;
    Words shaded = (red << 16) | (green << 8) | blue;
    return L::Select(hit, shaded, none + static_cast<int32_t>(backgroundColour));
}
