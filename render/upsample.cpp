// The upsample table, built once in double precision, and the per-frame word sums.
#include "render/upsample.h"

#include "render/load_word.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

    double scaleX = UpsampleScale(source.width);
    double scaleY = UpsampleScale(source.height);
    // Row 0 maps to source row 0, so its first offsets are 4 x0 of each column; the other
    // rows take their columns' x0 from there instead of computing it again.
    UpsampleEntry* firstRow = created->entries;
    for (uint64_t j = 0; j < output.width; ++j) {
        uint64_t x0 = static_cast<uint64_t>((static_cast<double>(j) / static_cast<double>(output.width - 1)) * scaleX);
        firstRow[j] = {{4 * x0, 4 * x0 + 4, source.stride + 4 * x0, source.stride + 4 * x0 + 4}};
    }
    for (uint64_t i = 1; i < output.height; ++i) {
        uint64_t y0 = static_cast<uint64_t>((static_cast<double>(i) / static_cast<double>(output.height - 1)) * scaleY);
        uint64_t rowA = source.stride * y0;
        uint64_t rowB = source.stride * (y0 + 1);
        UpsampleEntry* row = created->entries + i * output.width;
        for (uint64_t j = 0; j < output.width; ++j) {
            uint64_t column = firstRow[j].offsets[0];
            row[j] = {{rowA + column, rowA + column + 4, rowB + column, rowB + column + 4}};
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

static uint32_t SumSamples(const uint8_t* source, const UpsampleEntry& entry)
{
    return LoadWord(source + entry.offsets[0]) + LoadWord(source + entry.offsets[1]) +
           LoadWord(source + entry.offsets[2]) + LoadWord(source + entry.offsets[3]);
}

#if defined(__x86_64__)
// The table is read once per frame, 66 MB of it for 1920 x 1080, and is the cost of the
// whole upsample. Its entries are asked for this far ahead, without a place in the outer
// caches; the output goes past the caches too, so neither pushes the internal frame out.
constexpr uint64_t PREFETCH_DISTANCE = 4096;
constexpr uint64_t STREAMED_PIXELS = 8; // two 16-byte stores
#endif

void Upsample(const UpsampleTable* table, const uint8_t* source, uint8_t* destination)
{
    const UpsampleEntry* entry = table->entries;
    for (uint64_t i = 0; i < table->height; ++i) {
        uint8_t* line = destination + i * table->stride;
        uint64_t j = 0;
#if defined(__x86_64__)
        // Plain stores up to the first 16-byte boundary of the row, streamed ones after it.
        for (; j < table->width && (reinterpret_cast<uintptr_t>(line + 4 * j) & 15) != 0; ++j, ++entry) {
            uint32_t sum = SumSamples(source, *entry);
            __builtin_memcpy(line + 4 * j, &sum, 4);
        }
        for (; j + STREAMED_PIXELS <= table->width; j += STREAMED_PIXELS, entry += STREAMED_PIXELS) {
            // Four cache lines of entries; the address is only a hint and is never read.
            uintptr_t ahead = reinterpret_cast<uintptr_t>(entry) + PREFETCH_DISTANCE;
            for (uintptr_t line64 = 0; line64 < STREAMED_PIXELS * sizeof(UpsampleEntry); line64 += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead + line64), _MM_HINT_NTA);
            }
            __m128i low = _mm_setr_epi32(static_cast<int>(SumSamples(source, entry[0])), static_cast<int>(SumSamples(source, entry[1])),
                                         static_cast<int>(SumSamples(source, entry[2])), static_cast<int>(SumSamples(source, entry[3])));
            __m128i high = _mm_setr_epi32(static_cast<int>(SumSamples(source, entry[4])), static_cast<int>(SumSamples(source, entry[5])),
                                          static_cast<int>(SumSamples(source, entry[6])), static_cast<int>(SumSamples(source, entry[7])));
            _mm_stream_si128(reinterpret_cast<__m128i*>(line + 4 * j), low);
            _mm_stream_si128(reinterpret_cast<__m128i*>(line + 4 * j + 16), high);
        }
#endif
        for (; j < table->width; ++j, ++entry) {
            uint32_t sum = SumSamples(source, *entry);
            __builtin_memcpy(line + 4 * j, &sum, 4);
        }
    }
#if defined(__x86_64__)
    // Streamed stores are not ordered with the others: finish them before anyone reads.
    _mm_sfence();
#endif
}
