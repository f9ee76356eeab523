// The web module's allocator: one heap from __heap_base.
#pragma once

#include "core/allocator.h"

// Blocks are cut one after another from the top of the heap; freeing the topmost block
// takes the top back (the terrain's scratch block is freed right after it is taken), any
// other block stays until Reset. Where the top rises past the memory's size it asks for more
// pages (the page's modules start with their largest size and never do; the test modules
// grow). Used on the page's thread only.
class WebHeap final : public Allocator {
public:
    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override;
    void Free(void* pointer, uint64_t size) override;

    // Gives every block back at once: the next block starts at __heap_base again.
    void Reset();

    // __heap_base, and the highest the top has been since the module started.
    static uintptr_t Base();
    uintptr_t Peak() const { return peak; }

private:
    uintptr_t top = 0;  // 0 until the first block: then __heap_base
    uintptr_t peak = 0; // 0 until the first block
};
