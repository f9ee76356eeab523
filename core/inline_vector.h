// InlineVector: the one growable array, whose first 8 bytes of content live inside it.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"

// While `begin` points at `capacityEnd`, those 8 bytes are the element storage (the inline
// buffer); otherwise they hold the end of the heap block. A new vector is all null.
// Vectors live inside their owner and are never copied or moved as a whole.
template <typename T>
struct InlineVector {
    Allocator* allocator;
    T* begin;
    T* end;
    union {
        T* pointer;
        alignas(8) unsigned char bytes[8];
    } capacityEnd;
};

template <typename T>
constexpr uint64_t InlineCapacity()
{
    return 8 / sizeof(T);
}

template <typename T>
inline void InitVector(InlineVector<T>& vector, Allocator* allocator)
{
    vector.allocator = allocator;
    vector.begin = nullptr;
    vector.end = nullptr;
    vector.capacityEnd.pointer = nullptr;
}

template <typename T>
inline T* InlineBuffer(InlineVector<T>& vector)
{
    return reinterpret_cast<T*>(vector.capacityEnd.bytes);
}

template <typename T>
inline bool UsesInlineBuffer(InlineVector<T>& vector)
{
    return vector.begin == InlineBuffer(vector);
}

template <typename T>
inline T* CapacityEnd(InlineVector<T>& vector)
{
    return UsesInlineBuffer(vector) ? InlineBuffer(vector) + InlineCapacity<T>() : vector.capacityEnd.pointer;
}

template <typename T>
inline uint64_t ElementCount(const InlineVector<T>& vector)
{
    return static_cast<uint64_t>(vector.end - vector.begin);
}

template <typename T>
inline uint64_t Capacity(InlineVector<T>& vector)
{
    return static_cast<uint64_t>(CapacityEnd(vector) - vector.begin);
}

// New storage for `capacity` elements: the inline buffer when they fit in 8 bytes,
// else a block from the vector's allocator used up to its last whole element.
template <typename T>
struct VectorStorage {
    T* begin;
    T* capacityEnd;
    bool isInline;
};

template <typename T>
inline ResultCode AcquireStorage(InlineVector<T>& vector, uint64_t capacity, VectorStorage<T>* storage)
{
    uint64_t bytes = capacity * sizeof(T);
    if (bytes <= 8) {
        storage->begin = InlineBuffer(vector);
        storage->capacityEnd = InlineBuffer(vector) + InlineCapacity<T>();
        storage->isInline = true;
        return RESULT_OK;
    }
    uint8_t* blockEnd = nullptr;
    uint8_t* block = static_cast<uint8_t*>(vector.allocator->Allocate(bytes, alignof(T) < 8 ? alignof(T) : 8, &blockEnd));
    if (!block) {
        return RESULT_OUT_OF_MEMORY;
    }
    uint64_t usable = static_cast<uint64_t>(blockEnd - block);
    storage->begin = reinterpret_cast<T*>(block);
    storage->capacityEnd = reinterpret_cast<T*>(block + (usable - usable % sizeof(T)));
    storage->isInline = false;
    return RESULT_OK;
}

// Copies the elements into the new storage in index order, returns the old block and
// adopts the new storage. `extra` elements already stored past the copied ones (the
// pushed element) count towards the new end.
template <typename T>
inline void MoveToStorage(InlineVector<T>& vector, const VectorStorage<T>& storage, uint64_t extra)
{
    uint64_t count = ElementCount(vector);
    if (storage.isInline) {
        // Only an empty vector ever moves into its inline buffer.
        FillBytes(vector.capacityEnd.bytes, 0, 8);
        vector.begin = storage.begin;
        vector.end = storage.begin + extra;
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        storage.begin[i] = vector.begin[i];
    }
    if (!UsesInlineBuffer(vector)) {
        vector.allocator->Free(vector.begin, Capacity(vector) * sizeof(T));
    }
    vector.begin = storage.begin;
    vector.end = storage.begin + count + extra;
    vector.capacityEnd.pointer = storage.capacityEnd;
}

template <typename T>
inline ResultCode PushBack(InlineVector<T>& vector, const T& value)
{
    if (CapacityEnd(vector) > vector.end) {
        *vector.end++ = value;
        return RESULT_OK;
    }
    uint64_t size = ElementCount(vector);
    uint64_t newCapacity = size == 0 ? 1 : 2 * size;
    VectorStorage<T> storage;
    ResultCode result = AcquireStorage(vector, newCapacity, &storage);
    if (result != RESULT_OK) {
        return result;
    }
    if (storage.isInline) {
        MoveToStorage(vector, storage, 0);
        *vector.end++ = value;
        return RESULT_OK;
    }
    storage.begin[size] = value;
    MoveToStorage(vector, storage, 1);
    return RESULT_OK;
}

// Capacity growth shared by Reserve and Resize: from 2 x size (1 when empty), doubled
// until it reaches `count`.
template <typename T>
inline uint64_t GrownCapacity(const InlineVector<T>& vector, uint64_t count)
{
    uint64_t size = ElementCount(vector);
    uint64_t capacity = size == 0 ? 1 : 2 * size;
    while (capacity < count) {
        capacity *= 2;
    }
    return capacity;
}

template <typename T>
inline ResultCode Reserve(InlineVector<T>& vector, uint64_t count)
{
    if (Capacity(vector) >= count) {
        return RESULT_OK;
    }
    VectorStorage<T> storage;
    ResultCode result = AcquireStorage(vector, GrownCapacity(vector, count), &storage);
    if (result != RESULT_OK) {
        return result;
    }
    MoveToStorage(vector, storage, 0);
    return RESULT_OK;
}

template <typename T>
inline void PopBack(InlineVector<T>& vector)
{
    --vector.end;
}

template <typename T>
inline void Clear(InlineVector<T>& vector)
{
    vector.end = vector.begin;
}

// Gives the heap block back; the vector is not used afterwards.
template <typename T>
inline void Release(InlineVector<T>& vector)
{
    if (!UsesInlineBuffer(vector)) {
        vector.allocator->Free(vector.begin, Capacity(vector) * sizeof(T));
    }
}
