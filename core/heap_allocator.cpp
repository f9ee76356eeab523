// HeapAllocator over the Win32 process heap.
#include "core/heap_allocator.h"

#include <windows.h>

// Over-allocates from the process heap and records, just before the aligned pointer, how far back
// the block starts, so Free needs no size.
constinit HeapAllocator DefaultAllocator;

void* HeapAllocator::Allocate(uint64_t size, uint64_t alignment, uint8_t** end)
{
    uint8_t* raw = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, HeapRequestSize(size, alignment)));
    if (!raw) {
        return nullptr;
    }
    // Skipping the prefix before aligning keeps room for it: raw 0x1010 at alignment 64 gives
    // 0x1018, then 0x1040, a distance of 48.
    uint8_t* result = AlignUp(raw + HEAP_BLOCK_PREFIX, alignment);
    uint64_t distance = static_cast<uint64_t>(result - raw);
    CopyBytes(result - HEAP_BLOCK_PREFIX, &distance, sizeof distance);
    if (end) {
        *end = result + size;
    }
    return result;
}

void HeapAllocator::Free(void* pointer, uint64_t)
{
    if (!pointer) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(pointer);
    uint64_t distance;
    CopyBytes(&distance, block - HEAP_BLOCK_PREFIX, sizeof distance);
    HeapFree(GetProcessHeap(), 0, block - distance);
}
