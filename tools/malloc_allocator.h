// An Allocator over the C library's heap, for the native tools.
#pragma once

#include "core/allocator.h"

// Aligned blocks from aligned_alloc; reports end = result + size.
class MallocAllocator final : public Allocator {
public:
    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override;
    void Free(void* pointer, uint64_t size) override;
};
