// ArenaAllocator: a strict fit test, a pointer bump, and block chaining through AllocateParts.
#include "core/arena.h"

void SetUpArena(ArenaAllocator& arena, Allocator* parent, uint64_t minimumBlockSize, void* buffer, uint64_t bufferSize)
{
    uint8_t* start = static_cast<uint8_t*>(buffer);
    arena.parent = parent;
    arena.minimumBlockSize = minimumBlockSize;
    arena.firstBlock = {nullptr, start, start + bufferSize};
    arena.cursor = start;
    arena.current = &arena.firstBlock;
}

void* ArenaAllocator::Allocate(uint64_t size, uint64_t alignment, uint8_t** end)
{
    uint64_t misalignment = reinterpret_cast<uintptr_t>(cursor) & (alignment - 1);
    uint64_t gap = (alignment - misalignment) & (alignment - 1);
    uint64_t available = static_cast<uint64_t>(current->end - cursor);
    uint8_t* result;
    // Strictly greater: a request never takes the last byte of a block. Written as a
    // subtraction so that a huge size cannot wrap the comparison.
    if (available > gap && available - gap > size) {
        result = cursor + gap;
    } else {
        uint64_t dataSize = size + alignment > minimumBlockSize ? size + alignment : minimumBlockSize;
        AllocationPart parts[2] = {{sizeof(ArenaBlock), 8, nullptr}, {dataSize, 1, nullptr}};
        if (!AllocateParts(parent, parts, 2)) {
            return nullptr;
        }
        ArenaBlock* block = static_cast<ArenaBlock*>(parts[0].address);
        uint8_t* data = static_cast<uint8_t*>(parts[1].address);
        block->next = current->next;
        block->begin = data;
        block->end = data + dataSize;
        current->next = block;
        current = block;
        // What remained of the previous block is abandoned.
        result = AlignUp(data, alignment);
    }
    cursor = result + size;
    if (end) {
        *end = cursor;
    }
    return result;
}

void ArenaAllocator::Free(void*, uint64_t)
{
}

void Release(ArenaAllocator& arena)
{
    ArenaBlock* block = arena.firstBlock.next;
    while (block) {
        ArenaBlock* next = block->next;
        arena.parent->Free(block, static_cast<uint64_t>(block->end - reinterpret_cast<uint8_t*>(block)));
        block = next;
    }
}
