// Streaming the upsample's bytes: 16-byte loads in order, non-temporal stores.
#include "bench/stream_bytes.h"

#include <emmintrin.h>

// Sums the table and then the source in 16-byte words, and fills the output rows with that sum, so
// the stores depend on the loads.
constexpr uint64_t PREFETCH_DISTANCE = 4096; // as Upsample

// The sum of the 16-byte words of a block (size a multiple of 64), read front to back.
static __m128i SumBlock(const uint8_t* bytes, uint64_t size, __m128i sum)
{
    // Four separate sums let the loads of one 64-byte step be added without waiting on each other.
    __m128i a = _mm_setzero_si128();
    __m128i b = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (uint64_t i = 0; i + 64 <= size; i += 64) {
        // The address is formed as an integer because it runs past the block near its end; a
        // prefetch there does not fault.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(bytes + i) + PREFETCH_DISTANCE), _MM_HINT_NTA);
        sum = _mm_add_epi64(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        a = _mm_add_epi64(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16)));
        b = _mm_add_epi64(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 32)));
        c = _mm_add_epi64(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 48)));
    }
    return _mm_add_epi64(_mm_add_epi64(sum, a), _mm_add_epi64(b, c));
}

uint64_t StreamUpsampleBytes(const UpsampleTable* table, const uint8_t* source, uint64_t sourceSize,
                             uint8_t* destination)
{
    __m128i sum = _mm_setzero_si128();
    sum = SumBlock(reinterpret_cast<const uint8_t*>(table->entries), table->width * table->height * sizeof(UpsampleEntry), sum);
    sum = SumBlock(source, sourceSize, sum);
    for (uint64_t i = 0; i < table->height; ++i) {
        uint8_t* line = destination + i * table->stride;
        for (uint64_t j = 0; j + 16 <= 4 * table->width; j += 16) {
            // This store faults unless its address is a multiple of 16, so destination and stride
            // must keep to that.
            _mm_stream_si128(reinterpret_cast<__m128i*>(line + j), sum);
        }
    }
    // Non-temporal stores are weakly ordered; the fence puts them before any store that follows.
    _mm_sfence();
    uint64_t halves[2];
    __builtin_memcpy(halves, &sum, sizeof halves);
    return halves[0] + halves[1];
}
