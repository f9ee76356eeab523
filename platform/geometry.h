// Pixel records shared by the window layer, presentation and the application.
#pragma once

#include <stdint.h>

struct Point {
    int32_t x;
    int32_t y;
};

struct Size {
    int32_t width;
    int32_t height;
};

// A rectangle as origin and extent, not as two corners.
struct Bounds {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
