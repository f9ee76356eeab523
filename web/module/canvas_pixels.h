// The output image's colour words as a canvas's RGBA bytes.
#pragma once

#include <stdint.h>

// A colour word lies in memory as blue, green, red, top byte; a canvas pixel is red, green,
// blue, alpha. Swaps red and blue of each of `count` words and sets alpha to 255 (the top
// byte is not always 0: scene 2's colour carries reach it). With WebAssembly SIMD four
// pixels at a time; both arrays 16-byte aligned.
void ConvertToCanvasRgba(const uint8_t* words, uint8_t* rgba, uint64_t count);
