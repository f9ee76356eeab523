// The upsample table, built once in double precision, and the per-frame word sums.
#include "render/upsample.h"

ResultCode CreateUpsampleTable(UpsampleTable** table, Allocator* allocator, const ImageLayout& output,
                               const ImageLayout& source)
{
    *table = nullptr;
    // Below two pixels the scale divides by zero, or the second sample leaves the source.
    if (output.width < 2 || output.height < 2 || source.width < 2 || source.height < 2) {
        return RESULT_INVALID_ARGUMENT;
    }
    // No allocator can serve an entry array whose size does not fit in 64 bits.
    if (output.height > UINT64_MAX / sizeof(UpsampleEntry) / output.width) {
        return RESULT_OUT_OF_MEMORY;
    }
    UpsampleTable* created = static_cast<UpsampleTable*>(allocator->Allocate(sizeof(UpsampleTable), 8, nullptr));
    if (!created) {
        return RESULT_OUT_OF_MEMORY;
    }
    FillBytes(created, 0, sizeof(UpsampleTable));
    uint64_t entriesSize = output.width * output.height * sizeof(UpsampleEntry);
    created->entries = static_cast<UpsampleEntry*>(allocator->Allocate(entriesSize, 8, nullptr));
    if (!created->entries) {
        allocator->Free(created, sizeof(UpsampleTable));
        return RESULT_OUT_OF_MEMORY;
    }
    created->width = output.width;
    created->height = output.height;
    created->stride = output.stride;

    // The 0.000001 keeps the last column and row one sample short of the source's edge,
    // so that x0 + 1 and y0 + 1 stay inside it.
    double scaleX = (static_cast<double>(source.width) - 0.000001) - 1.0;
    double scaleY = (static_cast<double>(source.height) - 0.000001) - 1.0;
    for (uint64_t i = 0; i < output.height; ++i) {
        uint64_t y0 = static_cast<uint64_t>((static_cast<double>(i) / static_cast<double>(output.height - 1)) * scaleY);
        uint64_t rowA = source.stride * y0;
        uint64_t rowB = source.stride * (y0 + 1);
        for (uint64_t j = 0; j < output.width; ++j) {
            uint64_t x0 = static_cast<uint64_t>((static_cast<double>(j) / static_cast<double>(output.width - 1)) * scaleX);
            created->entries[i * output.width + j] = {{rowA + 4 * x0, rowA + 4 * x0 + 4, rowB + 4 * x0, rowB + 4 * x0 + 4}};
        }
    }
    *table = created;
    return RESULT_OK;
}

void DestroyUpsampleTable(UpsampleTable* table, Allocator* allocator)
{
    allocator->Free(table->entries, table->width * table->height * sizeof(UpsampleEntry));
    allocator->Free(table, sizeof(UpsampleTable));
}

// The frame buffer and the surface promise only byte alignment.
static uint32_t LoadWord(const uint8_t* address)
{
    uint32_t word;
    __builtin_memcpy(&word, address, 4);
    return word;
}

void Upsample(const UpsampleTable* table, const uint8_t* source, uint8_t* destination)
{
    const UpsampleEntry* entry = table->entries;
    for (uint64_t i = 0; i < table->height; ++i) {
        uint8_t* line = destination + i * table->stride;
        for (uint64_t j = 0; j < table->width; ++j, ++entry) {
            uint32_t sum = LoadWord(source + entry->offsets[0]) + LoadWord(source + entry->offsets[1]) +
                           LoadWord(source + entry->offsets[2]) + LoadWord(source + entry->offsets[3]);
            __builtin_memcpy(line + 4 * j, &sum, 4);
        }
    }
}
