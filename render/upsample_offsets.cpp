// The separable form of the upsample table and the strip-by-strip upsample of either form.
#include "render/upsample.h"

#include "render/load_word.h"

ResultCode CreateUpsampleOffsets(UpsampleOffsets** offsets, Allocator* allocator, const ImageLayout& output,
                                 const ImageLayout& source)
{
    *offsets = nullptr;
    if (output.width < 2 || output.height < 2 || source.width < 2 || source.height < 2) {
        return RESULT_INVALID_ARGUMENT;
    }
    // Far beyond any allocator, and the block's size cannot wrap.
    if (output.width > UINT32_MAX || output.height > UINT32_MAX) {
        return RESULT_OUT_OF_MEMORY;
    }
    UpsampleOffsets* created = static_cast<UpsampleOffsets*>(
        allocator->Allocate(SeparableUpsampleBlockSize(output.width, output.height), 8, nullptr));
    if (!created) {
        return RESULT_OUT_OF_MEMORY;
    }
    uint64_t* columns = reinterpret_cast<uint64_t*>(created + 1);
    *created = {output, source, columns, columns + output.width};
    // The steps of CreateUpsampleTable, each index on its own.
    double scaleX = UpsampleScale(source.width);
    double scaleY = UpsampleScale(source.height);
    for (uint64_t j = 0; j < output.width; ++j) {
        created->columns[j] = 4 * UpsampleSourceIndex(j, output.width, scaleX);
    }
    for (uint64_t i = 0; i < output.height; ++i) {
        created->rows[i] = source.stride * UpsampleSourceIndex(i, output.height, scaleY);
    }
    *offsets = created;
    return RESULT_OK;
}

// Source columns summed at once: the block sums of one run of output columns are made in a
// buffer of this many words on the stack.
constexpr uint64_t BLOCK_SUMS = 256;

// One output row of a separable table, from the source rows `top` and top + source stride.
// Each 2x2 block sum the row needs is made once, from the vertical pair sums of neighbouring
// columns, for a run of output columns whose samples lie within BLOCK_SUMS source columns;
// the run's pixels then only pick theirs. The same words as four loads each: 32-bit sums
// wrap alike in any order.
static void UpsampleSeparableRow(const UpsampleOffsets* offsets, const uint8_t* top, uint8_t* line)
{
    const uint64_t width = offsets->output.width;
    const uint8_t* bottom = top + offsets->source.stride;
    const uint64_t* columns = offsets->columns;
    uint32_t sums[BLOCK_SUMS];
    uint64_t j = 0;
    while (j < width) {
        // The run: output columns from j whose left sample lies in the next BLOCK_SUMS
        // source columns, at least column j itself.
        uint64_t base = columns[j];
        uint64_t end = j + 1;
        uint64_t count = 1; // block sums the run needs
        while (end < width && columns[end] >= base && columns[end] - base < 4 * BLOCK_SUMS) {
            uint64_t needed = (columns[end] - base) / 4 + 1;
            count = needed > count ? needed : count;
            ++end;
        }
        // sums[k]: the block whose left column is base / 4 + k, right one included.
        uint32_t left = LoadWord(top + base) + LoadWord(bottom + base);
        for (uint64_t k = 0; k < count; ++k) {
            uint64_t right = base + 4 * k + 4;
            uint32_t pair = LoadWord(top + right) + LoadWord(bottom + right);
            sums[k] = left + pair;
            left = pair;
        }
        for (; j < end; ++j) {
            uint32_t sum = sums[(columns[j] - base) / 4];
            __builtin_memcpy(line + 4 * j, &sum, 4);
        }
    }
}

static void UpsampleSeparableRows(const UpsampleOffsets* offsets, const uint8_t* source, uint8_t* destination,
                                  uint64_t firstRow, uint64_t endRow)
{
    const uint64_t stride = offsets->output.stride;
    for (uint64_t i = firstRow; i < endRow; ++i) {
        uint8_t* line = destination + i * stride;
        // Neighbouring output rows often map to the same source rows: the row above, written
        // by this call, is then this row's words.
        if (i > firstRow && offsets->rows[i] == offsets->rows[i - 1]) {
            __builtin_memcpy(line, line - stride, 4 * offsets->output.width);
        } else {
            UpsampleSeparableRow(offsets, source + offsets->rows[i], line);
        }
    }
}

// The rows of [firstRow, firstRow + rowCount) that the output has: false when none.
static bool ClipRows(uint64_t height, uint64_t firstRow, uint64_t rowCount, uint64_t* endRow)
{
    if (firstRow >= height) {
        return false;
    }
    *endRow = rowCount < height - firstRow ? firstRow + rowCount : height;
    return true;
}

void UpsampleRows(const UpsampleTable* table, const uint8_t* source, uint8_t* destination, uint64_t firstRow,
                  uint64_t rowCount)
{
    uint64_t endRow = 0;
    if (ClipRows(table->height, firstRow, rowCount, &endRow)) {
        UpsampleTable rows = UpsampleTableRows(table, firstRow, endRow - firstRow);
        Upsample(&rows, source, destination + firstRow * table->stride);
    }
}

void UpsampleRows(const UpsampleOffsets* offsets, const uint8_t* source, uint8_t* destination, uint64_t firstRow,
                  uint64_t rowCount)
{
    uint64_t endRow = 0;
    if (ClipRows(offsets->output.height, firstRow, rowCount, &endRow)) {
        UpsampleSeparableRows(offsets, source, destination, firstRow, endRow);
    }
}
