// HeapAllocator: the Allocator over the process heap, and the process-wide DefaultAllocator.
#pragma once

#include "core/allocator.h"

// Holds no data: asks for the process heap on every call. Each block carries a prefix of
// HEAP_BLOCK_PREFIX bytes just before the returned pointer: the distance back to the start
// of the heap block, between HEAP_BLOCK_PREFIX and HEAP_BLOCK_PREFIX + alignment - 1.
constexpr uint64_t HEAP_BLOCK_PREFIX = 8;

// The bytes Allocate asks of the heap for `size` bytes at `alignment`: room to align, and the prefix.
constexpr uint64_t HeapRequestSize(uint64_t size, uint64_t alignment)
{
    return size + alignment + HEAP_BLOCK_PREFIX;
}

class HeapAllocator final : public Allocator {
public:
    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override;
    void Free(void* pointer, uint64_t size) override;
};

extern constinit HeapAllocator DefaultAllocator;
