// ImageDesc and PixelFormat: the description of an image in memory (portable).
#pragma once

#include <stdint.h>

enum PixelFormat : uint32_t {
    PIXEL_FORMAT_32BPP = 1,
    PIXEL_FORMAT_24BPP = 2,
};

// Rows are stored top to bottom. A 32-bit pixel is one little-endian word in the BI_RGB
// layout: blue in bits 0-7, green 8-15, red 16-23, the top byte unused.
struct ImageDesc {
    uint64_t width;
    uint64_t height;
    uint64_t stride; // bytes from the start of one row to the start of the next
    uint8_t* pixels; // first byte of the top row; null while no memory exists
    PixelFormat format;
};
