// WritePng: colour words to packed RGB rows, through libpng's simplified interface.
#include "tools/png_file.h"

#include <png.h>

#include <string.h>
#include <vector>

// Repacks 32-bit colour words, whose rows lie stride bytes apart, into a gapless RGB buffer and
// hands that to libpng to write.
bool WritePng(const char* path, const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t stride)
{
    std::vector<uint8_t> rgb(width * height * 3);
    for (uint64_t row = 0; row < height; ++row) {
        for (uint64_t column = 0; column < width; ++column) {
            uint32_t colour;
            // Copying the four bytes avoids an unaligned read. The word 0x00102030 becomes the
            // bytes 0x10, 0x20, 0x30.
            memcpy(&colour, pixels + row * stride + 4 * column, 4);
            uint8_t* out = &rgb[(row * width + column) * 3];
            out[0] = static_cast<uint8_t>(colour >> 16);
            out[1] = static_cast<uint8_t>(colour >> 8);
            out[2] = static_cast<uint8_t>(colour);
        }
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The last zero, the row stride, tells libpng that rows are packed, matching the buffer built
    // above.
    bool written = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}
