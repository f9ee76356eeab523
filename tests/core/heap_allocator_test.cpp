// HeapAllocator over the process heap: prefix, alignment, end, failure and Free.
#include "core/heap_allocator.h"

#include <gtest/gtest.h>
#include <windows.h>

static uint64_t Prefix(void* pointer)
{
    return *reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(pointer) - 8);
}

TEST(HeapAllocator, AlignsEveryPowerOfTwoAndFreesIt)
{
    for (uint64_t alignment = 1; alignment <= 4096; alignment *= 2) {
        uint8_t* end = nullptr;
        void* block = DefaultAllocator.Allocate(100, alignment, &end);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_EQ(end, static_cast<uint8_t*>(block) + 100);
        EXPECT_GE(Prefix(block), 8u);
        EXPECT_LE(Prefix(block), 8 + alignment - 1);
        FillBytes(block, 0x5A, 100);
        DefaultAllocator.Free(block, 100);
    }
}

TEST(HeapAllocator, ByteAlignmentSitsRightAfterThePrefix)
{
    void* block = DefaultAllocator.Allocate(10, 1, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Prefix(block), 8u);
    DefaultAllocator.Free(block, 10);
}

TEST(HeapAllocator, ZeroSizeGivesDistinctBlocks)
{
    uint8_t* end = nullptr;
    void* a = DefaultAllocator.Allocate(0, 8, &end);
    void* b = DefaultAllocator.Allocate(0, 8, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(end, a);
    DefaultAllocator.Free(a, 0);
    DefaultAllocator.Free(b, 0);
    DefaultAllocator.Free(nullptr, 0);
}

// The executable's import slot for HeapAlloc, swapped for a failing stand-in.
extern "C" void* __imp_HeapAlloc;

static LPVOID WINAPI RefuseHeapAlloc(HANDLE, DWORD, SIZE_T)
{
    return nullptr;
}

TEST(HeapAllocator, FailureLeavesEndUntouched)
{
    void* saved = __imp_HeapAlloc;
    __imp_HeapAlloc = reinterpret_cast<void*>(&RefuseHeapAlloc);
    uint8_t* end = reinterpret_cast<uint8_t*>(0x1234);
    void* block = DefaultAllocator.Allocate(64, 16, &end);
    __imp_HeapAlloc = saved;
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(end, reinterpret_cast<uint8_t*>(0x1234));
}
