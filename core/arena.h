// ArenaAllocator: bump allocation through a caller's buffer, then through chained blocks.
#pragma once

#include "core/allocator.h"

// One stretch of arena memory. Blocks from the parent carry this header right before
// their data; the caller's initial buffer is described by the arena's own firstBlock.
struct ArenaBlock {
    ArenaBlock* next;
    uint8_t* begin;
    uint8_t* end;
};

// Hands out memory by advancing `cursor`; when the current block cannot serve a request
// it chains a new one of at least `minimumBlockSize` data bytes from `parent`. Free does
// nothing: everything goes back at once with Release. Used by one thread only.
class ArenaAllocator final : public Allocator {
public:
    Allocator* parent;
    uint64_t minimumBlockSize;
    ArenaBlock firstBlock; // the caller's buffer, never freed by the arena
    uint8_t* cursor;
    ArenaBlock* current; // always the last block of the chain

    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override;
    void Free(void* pointer, uint64_t size) override;
};

// Sets the arena up over `buffer` without allocating.
void SetUpArena(ArenaAllocator& arena, Allocator* parent, uint64_t minimumBlockSize, void* buffer, uint64_t bufferSize);

// Returns every block taken from the parent, oldest first; the arena is not used afterwards.
void Release(ArenaAllocator& arena);
