// Test allocators: one that records every call and can be told to refuse, over malloc.
#pragma once

#include "core/allocator.h"

#include <cstdlib>
#include <cstring>
#include <vector>

struct AllocationCall {
    bool isFree;
    uint64_t size;
    uint64_t alignment; // 0 for Free
    void* pointer;      // the block handed out or given back
};

// Serves blocks with the alignment asked for and reports end = result + size. Refuses the
// call whose index (counting Allocate calls from 0) is `failAt`, or every call from
// `failFrom` on. Tracks live blocks so that a test can require that all went back.
class RecordingAllocator final : public Allocator {
public:
    std::vector<AllocationCall> calls;
    int64_t failAt = -1;
    int64_t failFrom = -1;
    int64_t allocateCount = 0;
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;

    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override
    {
        int64_t index = allocateCount++;
        if (index == failAt || (failFrom >= 0 && index >= failFrom)) {
            calls.push_back({false, size, alignment, nullptr});
            return nullptr;
        }
        // malloc'd with room to align and to keep the raw pointer just below the block.
        uint8_t* raw = static_cast<uint8_t*>(std::malloc(size + alignment + sizeof(void*)));
        void* block = AlignUp(raw + sizeof(void*), alignment);
        std::memcpy(static_cast<uint8_t*>(block) - sizeof(void*), &raw, sizeof raw);
        calls.push_back({false, size, alignment, block});
        if (end) {
            *end = static_cast<uint8_t*>(block) + size;
        }
        ++liveBlocks;
        liveBytes += static_cast<int64_t>(size);
        return block;
    }

    void Free(void* pointer, uint64_t size) override
    {
        calls.push_back({true, size, 0, pointer});
        if (pointer) {
            uint8_t* raw;
            std::memcpy(&raw, static_cast<uint8_t*>(pointer) - sizeof(void*), sizeof raw);
            std::free(raw);
            --liveBlocks;
            liveBytes -= static_cast<int64_t>(size);
        }
    }

    int64_t CountFrees() const
    {
        int64_t count = 0;
        for (const AllocationCall& call : calls) {
            count += call.isFree ? 1 : 0;
        }
        return count;
    }
};
