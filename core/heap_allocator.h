// HeapAllocator: the Allocator over the process heap, and the process-wide DefaultAllocator.
#pragma once

#include "core/allocator.h"

// Holds no data: asks for the process heap on every call. Each block carries an 8-byte
// prefix just before the returned pointer: the distance back to the start of the heap
// block, between 8 and 8 + alignment - 1.
class HeapAllocator final : public Allocator {
public:
    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override;
    void Free(void* pointer, uint64_t size) override;
};

extern constinit HeapAllocator DefaultAllocator;
