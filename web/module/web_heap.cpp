// WebHeap: a bump allocator over the module's linear memory.
#include "web/module/web_heap.h"

extern "C" unsigned char __heap_base; // set by wasm-ld: the first byte after data and stacks

constexpr uint64_t WASM_PAGE_SIZE = 65536;

uintptr_t WebHeap::Base()
{
    return reinterpret_cast<uintptr_t>(&__heap_base);
}

void* WebHeap::Allocate(uint64_t size, uint64_t alignment, uint8_t** end)
{
    uint64_t start = AlignUp(top ? top : Base(), alignment);
    uint64_t limit = start + size; // both below 2^32 + 2^32: no wrap in 64 bits
    if (size > UINT32_MAX || limit > UINT32_MAX) {
        return nullptr;
    }
    uint64_t available = __builtin_wasm_memory_size(0) * WASM_PAGE_SIZE;
    if (limit > available) {
        uint64_t pages = (limit - available + WASM_PAGE_SIZE - 1) / WASM_PAGE_SIZE;
        if (__builtin_wasm_memory_grow(0, pages) == SIZE_MAX) {
            return nullptr; // beyond the memory's maximum, or refused by the host
        }
    }
    top = static_cast<uintptr_t>(limit);
    peak = top > peak ? top : peak;
    uint8_t* block = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(start));
    if (end) {
        *end = block + size;
    }
    return block;
}

void WebHeap::Free(void* pointer, uint64_t size)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (address + size == top) {
        top = address;
    }
}

void WebHeap::Reset()
{
    top = 0;
}
