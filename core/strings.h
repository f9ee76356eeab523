// String and WideString: inline vectors of code units that always end in a zero terminator.
#pragma once

#include "core/inline_vector.h"

typedef InlineVector<uint8_t> String;      // UTF-8 bytes
typedef InlineVector<uint16_t> WideString; // UTF-16 code units

// A new string holds just its terminator, in the inline buffer: this never allocates.
template <typename T>
inline void CreateString(InlineVector<T>& string, Allocator* allocator)
{
    InitVector(string, allocator);
    PushBack(string, T(0));
}

// Text length, without the terminator.
template <typename T>
inline uint64_t TextLength(const InlineVector<T>& string)
{
    return ElementCount(string) - 1;
}

// Makes the string hold exactly `length` code units plus the terminator; new units are
// zero. When storage cannot be had the text stays, its last unit is set to zero and the
// result is RESULT_OUT_OF_MEMORY.
template <typename T>
inline ResultCode Resize(InlineVector<T>& string, uint64_t length)
{
    uint64_t target = length + 1;
    if (ElementCount(string) > target) {
        string.end = string.begin + target;
    } else if (ElementCount(string) < target) {
        if (Capacity(string) < target) {
            VectorStorage<T> storage;
            if (AcquireStorage(string, GrownCapacity(string, target), &storage) != RESULT_OK) {
                if (ElementCount(string) > 0) {
                    string.end[-1] = 0;
                }
                return RESULT_OUT_OF_MEMORY;
            }
            MoveToStorage(string, storage, 0);
        }
        while (ElementCount(string) < target) {
            *string.end++ = 0;
        }
    }
    string.begin[length] = 0;
    return RESULT_OK;
}
