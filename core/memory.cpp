// Memory routines: filling, copying and multi-part allocation.
//
// This file also backs the compiler's own memset/memcpy calls in the freestanding
// executable, so it is built with options that keep the compiler from turning these
// loops back into calls to the very routines they implement (core/CMakeLists.txt).
#include "core/allocator.h"

void* FillBytes(void* destination, int32_t value, uint64_t count)
{
    uint8_t byte = static_cast<uint8_t>(value);
    uint8_t* out = static_cast<uint8_t*>(destination);
    while ((reinterpret_cast<uintptr_t>(out) & 3) != 0 && count > 0) {
        *out++ = byte;
        --count;
    }
    if (count >= 4) {
        uint32_t word = byte * 0x01010101u;
        uint32_t* words = reinterpret_cast<uint32_t*>(out);
        uint64_t wordCount = count / 4;
        for (uint64_t i = 0; i < wordCount; ++i) {
            words[i] = word;
        }
        out += wordCount * 4;
        count %= 4;
    }
    while (count > 0) {
        *out++ = byte;
        --count;
    }
    return destination;
}

void* CopyBytes(void* destination, const void* source, uint64_t count)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (count > 0) {
        --count;
        out[count] = in[count];
    }
    return destination;
}

// The parts one after another, each aligned on its own: the offset past the last one.
uint64_t AllocationPartsSize(const AllocationPart* parts, uint64_t count)
{
    uint64_t offset = 0;
    for (uint64_t i = 0; i < count; ++i) {
        offset = AlignUp(offset, parts[i].alignment) + parts[i].size;
    }
    return offset;
}

void* AllocateParts(Allocator* allocator, AllocationPart* parts, uint64_t count)
{
    uint64_t blockAlignment = 1;
    for (uint64_t i = 0; i < count; ++i) {
        if (parts[i].alignment > blockAlignment) {
            blockAlignment = parts[i].alignment;
        }
    }
    uint8_t* base = static_cast<uint8_t*>(
        allocator->Allocate(AllocationPartsSize(parts, count), blockAlignment, nullptr));
    uint64_t offset = 0;
    for (uint64_t i = 0; i < count; ++i) {
        offset = AlignUp(offset, parts[i].alignment);
        parts[i].address = base ? base + offset : nullptr;
        offset += parts[i].size;
    }
    return base;
}
