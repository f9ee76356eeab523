// One 32-bit word from any byte address.
#pragma once

#include <stdint.h>

// The frame buffer and the surface promise only byte alignment.
inline uint32_t LoadWord(const uint8_t* address)
{
    uint32_t word;
    __builtin_memcpy(&word, address, 4);
    return word;
}
