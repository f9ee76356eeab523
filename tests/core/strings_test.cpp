// String and WideString: creation, the terminator, and Resize growing, shrinking and failing.
#include "core/strings.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

template <typename T>
static std::vector<T> Units(const InlineVector<T>& string)
{
    return std::vector<T>(string.begin, string.end);
}

// Gives the string the text `text` through Resize.
static void SetText(String& string, const char* text)
{
    uint64_t length = 0;
    while (text[length]) {
        ++length;
    }
    ASSERT_EQ(Resize(string, length), RESULT_OK);
    for (uint64_t i = 0; i < length; ++i) {
        string.begin[i] = static_cast<uint8_t>(text[i]);
    }
}

TEST(Strings, NewStringsHoldTheirTerminatorInline)
{
    RecordingAllocator allocator;
    String narrow;
    CreateString(narrow, &allocator);
    WideString wide;
    CreateString(wide, &allocator);
    EXPECT_TRUE(UsesInlineBuffer(narrow));
    EXPECT_TRUE(UsesInlineBuffer(wide));
    EXPECT_EQ(Units(narrow), std::vector<uint8_t>{0});
    EXPECT_EQ(Units(wide), std::vector<uint16_t>{0});
    EXPECT_EQ(TextLength(narrow), 0u);
    EXPECT_EQ(Capacity(narrow), 8u);
    EXPECT_EQ(Capacity(wide), 4u);
    Release(narrow);
    Release(wide);
    EXPECT_TRUE(allocator.calls.empty());
}

TEST(Strings, ResizeGrowsFromTwiceTheSizeWithZeros)
{
    RecordingAllocator allocator;
    WideString wide;
    CreateString(wide, &allocator);
    ASSERT_EQ(Resize(wide, 11), RESULT_OK); // 2 -> 4 -> 8 -> 16
    EXPECT_EQ(Capacity(wide), 16u);
    EXPECT_EQ(Units(wide), std::vector<uint16_t>(12, 0));
    ASSERT_EQ(allocator.calls.size(), 1u);
    EXPECT_EQ(allocator.calls[0].size, 32u);
    EXPECT_EQ(allocator.calls[0].alignment, 2u);
    Release(wide);

    // Within the capacity: the text stays and zeros follow, without the allocator.
    String narrow;
    CreateString(narrow, &allocator);
    SetText(narrow, "abc");
    allocator.calls.clear();
    ASSERT_EQ(Resize(narrow, 6), RESULT_OK);
    EXPECT_EQ(Units(narrow), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0}));
    EXPECT_TRUE(allocator.calls.empty());

    // From one heap block to the next: text moved, old block freed after the new one came.
    SetText(narrow, "0123456789"); // from 7 units: 2 x 7 = 14
    void* firstBlock = narrow.begin;
    ASSERT_EQ(Resize(narrow, 20), RESULT_OK); // from 11 units: 2 x 11 = 22
    EXPECT_EQ(Capacity(narrow), 22u);
    ASSERT_EQ(allocator.calls.size(), 3u);
    EXPECT_EQ(allocator.calls[0].size, 14u);
    EXPECT_EQ(allocator.calls[1].size, 22u);
    EXPECT_TRUE(allocator.calls[2].isFree);
    EXPECT_EQ(allocator.calls[2].pointer, firstBlock);
    EXPECT_EQ(allocator.calls[2].size, 14u);
    EXPECT_EQ(std::vector<uint8_t>(narrow.begin, narrow.begin + 10),
              (std::vector<uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    EXPECT_EQ(TextLength(narrow), 20u);
    for (uint64_t i = 10; i <= 20; ++i) {
        EXPECT_EQ(narrow.begin[i], 0);
    }
    Release(narrow);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(Strings, ResizeShrinksAndKeepsTheStorage)
{
    RecordingAllocator allocator;
    String narrow;
    CreateString(narrow, &allocator);
    SetText(narrow, "a longer text");
    uint8_t* block = narrow.begin;
    uint64_t capacity = Capacity(narrow);
    allocator.calls.clear();

    ASSERT_EQ(Resize(narrow, 3), RESULT_OK);
    EXPECT_EQ(Units(narrow), (std::vector<uint8_t>{'a', ' ', 'l', 0}));
    ASSERT_EQ(Resize(narrow, 0), RESULT_OK);
    EXPECT_EQ(Units(narrow), std::vector<uint8_t>{0});
    EXPECT_EQ(narrow.begin, block);
    EXPECT_EQ(Capacity(narrow), capacity);
    EXPECT_TRUE(allocator.calls.empty());
    Release(narrow);
}

TEST(Strings, ResizeToTheSameLengthRestoresTheTerminator)
{
    RecordingAllocator allocator;
    String narrow;
    CreateString(narrow, &allocator);
    SetText(narrow, "abc");
    narrow.begin[3] = 'x';
    ASSERT_EQ(Resize(narrow, 3), RESULT_OK);
    EXPECT_EQ(Units(narrow), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    Release(narrow);
}

TEST(Strings, RefusedResizeKeepsTheTextAndZeroesItsLastUnit)
{
    RecordingAllocator allocator;
    WideString wide;
    CreateString(wide, &allocator);
    ASSERT_EQ(Resize(wide, 2), RESULT_OK);
    wide.begin[0] = 'h';
    wide.begin[1] = 'i';
    wide.begin[2] = '!'; // terminator overwritten: a refusal must put it back
    uint16_t* storage = wide.begin;
    allocator.failFrom = 0;
    EXPECT_EQ(Resize(wide, 11), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(Units(wide), (std::vector<uint16_t>{'h', 'i', 0}));
    EXPECT_EQ(wide.begin, storage);
    EXPECT_EQ(Capacity(wide), 4u);
    EXPECT_EQ(allocator.CountFrees(), 0);
    Release(wide);
}

// Filling a storage exactly: the terminator goes in its last unit and nothing is written
// after it. Each string sits right before a guard that must stay as it was.
template <typename T>
static void ExpectResizeToCapacityStaysInside(uint64_t heapCapacity)
{
    struct Guarded {
        InlineVector<T> string;
        uint8_t guard[16];
    };
    RecordingAllocator allocator;
    Guarded inlineString;
    std::memset(inlineString.guard, 0xA5, sizeof inlineString.guard);
    CreateString(inlineString.string, &allocator);
    uint64_t inlineCapacity = Capacity(inlineString.string);
    ASSERT_EQ(Resize(inlineString.string, inlineCapacity - 1), RESULT_OK);
    EXPECT_TRUE(UsesInlineBuffer(inlineString.string));
    EXPECT_EQ(ElementCount(inlineString.string), inlineCapacity);
    // The same length again, over a text that fills every unit.
    for (uint64_t i = 0; i < inlineCapacity; ++i) {
        inlineString.string.begin[i] = T('x');
    }
    ASSERT_EQ(Resize(inlineString.string, inlineCapacity - 1), RESULT_OK);
    EXPECT_EQ(inlineString.string.begin[inlineCapacity - 1], T(0));
    EXPECT_EQ(inlineString.string.begin[inlineCapacity - 2], T('x'));
    for (uint8_t byte : inlineString.guard) {
        EXPECT_EQ(byte, 0xA5) << "written past the inline buffer";
    }
    Release(inlineString.string);
    EXPECT_TRUE(allocator.calls.empty());

    // A heap block filled to its last unit: the block stays, the terminator ends it.
    InlineVector<T> heap;
    CreateString(heap, &allocator);
    ASSERT_EQ(Resize(heap, heapCapacity - 2), RESULT_OK);
    ASSERT_EQ(Capacity(heap), heapCapacity);
    T* block = heap.begin;
    ASSERT_EQ(Resize(heap, heapCapacity - 1), RESULT_OK);
    EXPECT_EQ(heap.begin, block);
    EXPECT_EQ(ElementCount(heap), heapCapacity);
    EXPECT_EQ(heap.begin[heapCapacity - 1], T(0));
    Release(heap);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(Strings, ResizeToTheCapacityPutsTheTerminatorInTheLastUnit)
{
    ExpectResizeToCapacityStaysInside<uint8_t>(16);
    ExpectResizeToCapacityStaysInside<uint16_t>(8);
}

// Serves each block with guard bytes after its end, so that a write one unit past a block
// shows in every build, with or without a sanitizer.
class GuardedAllocator final : public Allocator {
public:
    static constexpr uint64_t GUARD_BYTES = 16;
    static constexpr uint8_t GUARD = 0x5A;
    int64_t liveBlocks = 0;
    int64_t spoiledBlocks = 0;

    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override
    {
        EXPECT_LE(alignment, alignof(std::max_align_t));
        uint8_t* block = static_cast<uint8_t*>(std::malloc(size + GUARD_BYTES));
        std::memset(block + size, GUARD, GUARD_BYTES);
        if (end) {
            *end = block + size;
        }
        ++liveBlocks;
        return block;
    }

    void Free(void* pointer, uint64_t size) override
    {
        uint8_t* block = static_cast<uint8_t*>(pointer);
        spoiledBlocks += GuardSpoiled(block, size) ? 1 : 0;
        std::free(block);
        --liveBlocks;
    }

    static bool GuardSpoiled(const uint8_t* block, uint64_t size)
    {
        for (uint64_t i = 0; i < GUARD_BYTES; ++i) {
            if (block[size + i] != GUARD) {
                return true;
            }
        }
        return false;
    }
};

// One unit more than the storage holds, and two: the terminator needs a unit of its own,
// so both must move to a larger storage before anything is written. `heapCapacity` is the
// capacity Resize gives a new string for `heapCapacity - 2` units of text.
template <typename T>
static void ExpectResizePastCapacityGrowsFirst(uint64_t heapCapacity)
{
    struct Guarded {
        InlineVector<T> string;
        uint8_t guard[16];
    };
    const uint64_t inlineCapacity = InlineCapacity<T>();
    for (uint64_t length : {inlineCapacity, inlineCapacity + 1}) {
        GuardedAllocator allocator;
        Guarded inlineString;
        std::memset(inlineString.guard, 0xA5, sizeof inlineString.guard);
        CreateString(inlineString.string, &allocator);
        ASSERT_EQ(Resize(inlineString.string, length), RESULT_OK) << "length " << length;
        EXPECT_FALSE(UsesInlineBuffer(inlineString.string)) << "length " << length;
        EXPECT_GE(Capacity(inlineString.string), length + 1);
        EXPECT_EQ(Units(inlineString.string), std::vector<T>(length + 1, T(0)));
        for (uint8_t byte : inlineString.guard) {
            EXPECT_EQ(byte, 0xA5) << "length " << length << ": written past the inline buffer";
        }
        Release(inlineString.string);
        EXPECT_EQ(allocator.spoiledBlocks, 0);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }

    for (uint64_t length : {heapCapacity, heapCapacity + 1}) {
        GuardedAllocator allocator;
        InlineVector<T> heap;
        CreateString(heap, &allocator);
        ASSERT_EQ(Resize(heap, heapCapacity - 1), RESULT_OK); // every unit of the block used
        ASSERT_EQ(Capacity(heap), heapCapacity);
        for (uint64_t i = 0; i < heapCapacity - 1; ++i) {
            heap.begin[i] = T('a' + i % 26);
        }
        T* block = heap.begin;
        ASSERT_EQ(Resize(heap, length), RESULT_OK) << "length " << length;
        EXPECT_NE(heap.begin, block) << "length " << length << ": stayed in a block of " << heapCapacity;
        EXPECT_GE(Capacity(heap), length + 1);
        ASSERT_EQ(ElementCount(heap), length + 1);
        for (uint64_t i = 0; i < heapCapacity - 1; ++i) {
            EXPECT_EQ(heap.begin[i], T('a' + i % 26)) << "unit " << i;
        }
        for (uint64_t i = heapCapacity - 1; i <= length; ++i) {
            EXPECT_EQ(heap.begin[i], T(0)) << "unit " << i;
        }
        EXPECT_EQ(allocator.spoiledBlocks, 0) << "length " << length << ": written past the old block";
        EXPECT_FALSE(GuardedAllocator::GuardSpoiled(reinterpret_cast<uint8_t*>(heap.begin), Capacity(heap) * sizeof(T)));
        Release(heap);
        EXPECT_EQ(allocator.spoiledBlocks, 0);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}

TEST(Strings, ResizePastTheCapacityGrowsBeforeWriting)
{
    ExpectResizePastCapacityGrowsFirst<uint8_t>(16);
    ExpectResizePastCapacityGrowsFirst<uint16_t>(8);
}
