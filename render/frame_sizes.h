// The demo's fixed sizes: internal frame, output image and field of view, for every user.
#pragma once

#include "math/fixed.h"
#include "render/upsample.h"

constexpr Fixed RENDERER_FIELD_OF_VIEW = 80026; // Fixed radians, about 69.96 degrees
constexpr uint64_t INTERNAL_WIDTH = 1024;
constexpr uint64_t INTERNAL_HEIGHT = 576;
constexpr uint64_t INTERNAL_STRIDE = 4096;
constexpr uint64_t FRAME_BUFFER_SIZE = INTERNAL_STRIDE * INTERNAL_HEIGHT;

constexpr ImageLayout INTERNAL_LAYOUT = {INTERNAL_WIDTH, INTERNAL_HEIGHT, INTERNAL_STRIDE};
constexpr ImageLayout OUTPUT_LAYOUT = {1920, 1080, 7680};
constexpr uint64_t OUTPUT_IMAGE_SIZE = OUTPUT_LAYOUT.stride * OUTPUT_LAYOUT.height;
