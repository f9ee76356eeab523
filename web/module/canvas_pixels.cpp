// ConvertToCanvasRgba: one byte shuffle per pixel, in lanes where the module has SIMD.
#include "web/module/canvas_pixels.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Converts blocks of four pixels where SIMD is built in, then a scalar loop carries on from the
// same index for the rest, or for every pixel without SIMD.
void ConvertToCanvasRgba(const uint8_t* words, uint8_t* rgba, uint64_t count)
{
    uint64_t i = 0;
#if defined(__wasm_simd128__)
    const v128_t opaque = wasm_u32x4_splat(0xFF000000u);
    for (; i + 4 <= count; i += 4) {
        v128_t pixels = wasm_v128_load(words + i * 4);
        v128_t swapped = wasm_i8x16_shuffle(pixels, pixels, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        wasm_v128_store(rgba + i * 4, wasm_v128_or(swapped, opaque));
    }
#endif
    const uint32_t* in = reinterpret_cast<const uint32_t*>(words);
    uint32_t* out = reinterpret_cast<uint32_t*>(rgba);
    for (; i < count; ++i) {
        uint32_t word = in[i];
        // The word 0x00112233 becomes 0xFF332211, which lies in little-endian memory as 11 22 33
        // FF.
        out[i] = 0xFF000000u | (word & 0x0000FF00u) | (word & 0x000000FFu) << 16 | (word >> 16 & 0x000000FFu);
    }
}
