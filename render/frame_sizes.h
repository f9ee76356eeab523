// The demo's fixed sizes: internal frame, output image, field of view and threads, for every user.
#pragma once

#include "math/fixed.h"
#include "render/upsample.h"

constexpr Fixed RENDERER_FIELD_OF_VIEW = 80026; // Fixed radians, about 69.96 degrees

// The threads that draw the bands besides the main thread (the page's thread on the web).
constexpr uint64_t RENDERER_WORKER_COUNT = 7; // eight threads with the main thread

// Both images hold 32-bit pixels in rows without padding.
constexpr ImageLayout PackedLayout(uint64_t width, uint64_t height)
{
    return {width, height, width * 4};
}

constexpr ImageLayout INTERNAL_LAYOUT = PackedLayout(1024, 576);
constexpr uint64_t INTERNAL_WIDTH = INTERNAL_LAYOUT.width;
constexpr uint64_t INTERNAL_HEIGHT = INTERNAL_LAYOUT.height;
constexpr uint64_t INTERNAL_STRIDE = INTERNAL_LAYOUT.stride;
constexpr uint64_t FRAME_BUFFER_SIZE = INTERNAL_STRIDE * INTERNAL_HEIGHT;

constexpr ImageLayout OUTPUT_LAYOUT = PackedLayout(1920, 1080);
constexpr uint64_t OUTPUT_IMAGE_SIZE = OUTPUT_LAYOUT.stride * OUTPUT_LAYOUT.height;
