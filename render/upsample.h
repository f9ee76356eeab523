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

// The scale of one axis for a source of `size` pixels: (size - 0.000001) - 1.0, subtracted in
// that order, which keeps the last output index one short of the source's edge, so that x0 + 1
// and y0 + 1 stay inside it.
constexpr double UpsampleScale(uint64_t size)
{
    return (static_cast<double>(size) - 0.000001) - 1.0;
}

// The source column (row) that output column (row) `index` of `count` maps to: the
// division first, in double precision, then the product with UpsampleScale's `scale`,
// truncated toward zero. CreateUpsampleTable writes the same expression out in place; the
// tests hold both forms of the table to each other.
constexpr uint64_t UpsampleSourceIndex(uint64_t index, uint64_t count, double scale)
{
    return static_cast<uint64_t>((static_cast<double>(index) / static_cast<double>(count - 1)) * scale);
}

// Maps every output pixel to the 2x2 source block it sums, in double precision, once.
// Both images need a width and a height of at least 2: otherwise RESULT_INVALID_ARGUMENT
// with nothing allocated. RESULT_OUT_OF_MEMORY when a block cannot be had. On failure
// *table is null.
ResultCode CreateUpsampleTable(UpsampleTable** table, Allocator* allocator, const ImageLayout& output,
                               const ImageLayout& source);

// Returns the entries, then the record.
void DestroyUpsampleTable(UpsampleTable* table, Allocator* allocator);

// Rows [firstRow, firstRow + rowCount) of a table with entries as a table of their own:
// Upsample with it writes those rows, given the destination of the first of them
// (destination + firstRow * stride), so that threads can share one image.
inline UpsampleTable UpsampleTableRows(const UpsampleTable* table, uint64_t firstRow, uint64_t rowCount)
{
    return {table->width, rowCount, table->stride, table->entries + firstRow * table->width};
}

// Writes the whole output image. Each pixel is a plain 32-bit sum of its four source words:
// channels up to 63 sum to at most 252 without touching their neighbours; brighter ones
// carry into the next channel, and that is the picture.
void Upsample(const UpsampleTable* table, const uint8_t* source, uint8_t* destination);

// The table's mapping in separable form, a type of its own. x0 comes from the output column
// alone and y0 from the output row alone, each by the table's own double-precision step, so
// the entry of column j, row i is {rows[i] + columns[j], + 4, + source.stride, + source.stride
// + 4}: 1920 + 1080 offsets instead of 66 MB of entries. One block: this record, then the
// column and the row offsets.
struct UpsampleOffsets {
    ImageLayout output;
    ImageLayout source;
    uint64_t* columns; // output.width of them: 4 x0
    uint64_t* rows;    // output.height of them: source.stride * y0
};

static_assert(sizeof(UpsampleOffsets) % 8 == 0, "the offsets follow the record without a gap");

// The one block of a separable table: the record, then the column and the row offsets.
constexpr uint64_t SeparableUpsampleBlockSize(uint64_t width, uint64_t height)
{
    return sizeof(UpsampleOffsets) + (width + height) * sizeof(uint64_t);
}

// Builds the separable form of the table CreateUpsampleTable would build for the same
// images, with the same results on bad sizes and refused memory (*offsets null on failure).
ResultCode CreateUpsampleOffsets(UpsampleOffsets** offsets, Allocator* allocator, const ImageLayout& output,
                                 const ImageLayout& source);

// Returns the one block of a separable table.
inline void DestroyUpsampleOffsets(UpsampleOffsets* offsets, Allocator* allocator)
{
    allocator->Free(offsets, SeparableUpsampleBlockSize(offsets->output.width, offsets->output.height));
}

// Writes output rows [firstRow, firstRow + rowCount) of the image at `destination` (its
// first row, not the strip's), the same words Upsample writes there; rows past the table's
// last are not written. Only those rows are written and only the source rows they map to
// are read, so threads can share one image strip by strip. One for each form of the table.
void UpsampleRows(const UpsampleTable* table, const uint8_t* source, uint8_t* destination, uint64_t firstRow,
                  uint64_t rowCount);
void UpsampleRows(const UpsampleOffsets* offsets, const uint8_t* source, uint8_t* destination, uint64_t firstRow,
                  uint64_t rowCount);
