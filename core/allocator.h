// The allocator interface and the small memory routines the core builds on.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every block of memory comes from an Allocator and goes back to it with its size.
// Allocate returns null when no memory could be had; when `end` is not null it receives
// one past the last usable byte (result + size for both allocators of this program).
// Allocators are never deleted through this interface, so there is no virtual destructor.
class Allocator {
public:
    virtual void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) = 0;
    virtual void Free(void* pointer, uint64_t size) = 0;

protected:
    ~Allocator() = default;
};

// Smallest multiple of `alignment` (a power of two) that is not below `value`.
constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

inline uint8_t* AlignUp(uint8_t* address, uint64_t alignment)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    return address + (AlignUp(value, alignment) - value);
}

// Stores the low byte of `value` into `count` bytes; returns `destination`.
void* FillBytes(void* destination, int32_t value, uint64_t count);

// Copies `count` bytes from the last to the first; returns `destination`.
// Overlapping ranges are copied correctly only when destination lies above source.
void* CopyBytes(void* destination, const void* source, uint64_t count);

// One part of a multi-part allocation: size and alignment in, address out.
struct AllocationPart {
    uint64_t size;
    uint64_t alignment;
    void* address;
};

// Lays `count` parts out in order, each aligned on its own, and takes them as one block
// aligned to the largest part alignment. Returns the block (the first part's address),
// or null with every part address null. The block goes back with one Free of the first
// part's address and AllocationPartsSize as its size.
void* AllocateParts(Allocator* allocator, AllocationPart* parts, uint64_t count);

// Total size of the laid-out parts: the size AllocateParts asked for.
uint64_t AllocationPartsSize(const AllocationPart* parts, uint64_t count);
