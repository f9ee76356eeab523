// MallocAllocator: aligned_alloc and free.
#include "tools/malloc_allocator.h"

#include <stdlib.h>

void* MallocAllocator::Allocate(uint64_t size, uint64_t alignment, uint8_t** end)
{
    // aligned_alloc wants an alignment of at least a pointer and a size that is a multiple of it.
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    if (size > UINT64_MAX - alignment) {
        return nullptr;
    }
    void* block = aligned_alloc(alignment, AlignUp(size == 0 ? 1 : size, alignment));
    if (block && end) {
        *end = static_cast<uint8_t*>(block) + size;
    }
    return block;
}

void MallocAllocator::Free(void* pointer, uint64_t)
{
    free(pointer);
}
