// Scaling the internal frame to the output: every output pixel the word sum of a 2x2 block.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"

// An image of 32-bit pixels.
struct ImageLayout {
    uint64_t width;
    uint64_t height;
    uint64_t stride; // bytes from one row to the next
};

// Byte offsets into the source of the four samples, in the order (x0, y0), (x0 + 1, y0),
// (x0, y0 + 1), (x0 + 1, y0 + 1).
struct UpsampleEntry {
    uint64_t offsets[4];
};

// The output size and one entry per output pixel, row-major. The record and the entries
// are separate blocks.
struct UpsampleTable {
    uint64_t width;
    uint64_t height;
    uint64_t stride;
    UpsampleEntry* entries;
};

// Maps every output pixel to the 2x2 source block it sums, in double precision, once.
// Both images need a width and a height of at least 2: otherwise RESULT_INVALID_ARGUMENT
// with nothing allocated. RESULT_OUT_OF_MEMORY when a block cannot be had. On failure
// *table is null.
ResultCode CreateUpsampleTable(UpsampleTable** table, Allocator* allocator, const ImageLayout& output,
                               const ImageLayout& source);

// Returns the entries, then the record.
void DestroyUpsampleTable(UpsampleTable* table, Allocator* allocator);

// Rows [firstRow, firstRow + rowCount) of a table as a table of their own: Upsample with it
// writes those rows, given the destination of the first of them (destination + firstRow *
// stride), so that threads can share one image.
inline UpsampleTable UpsampleTableRows(const UpsampleTable* table, uint64_t firstRow, uint64_t rowCount)
{
    return {table->width, rowCount, table->stride, table->entries + firstRow * table->width};
}

// Writes the whole output image. Each pixel is a plain 32-bit sum of its four source words:
// channels up to 63 sum to at most 252 without touching their neighbours; brighter ones
// carry into the next channel, and that is the picture.
void Upsample(const UpsampleTable* table, const uint8_t* source, uint8_t* destination);
