// Writing an image of colour words as an RGB PNG file, with libpng.
#pragma once

#include <stdint.h>

// Red from bits 16-23 of each word, green 8-15, blue 0-7; the top byte is dropped.
// False when the file cannot be written.
bool WritePng(const char* path, const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride);
