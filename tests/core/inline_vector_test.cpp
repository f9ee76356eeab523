// InlineVector: growth sequences, the allocator calls behind them, refusals and Release.
#include "core/inline_vector.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Drives InlineVector with elements of 1, 2, 8 and 16 bytes, because up to 8 bytes of elements
// live inside the vector itself and anything larger comes from its allocator. A recording
// allocator sits behind every vector, directly or through a wrapper, and tests clear or count its
// calls around an operation to see what it requested and freed. Growth is table driven: a shared
// template pushes numbered elements and compares capacity, calls and contents at each step.
// Refusals are checked by comparing snapshots taken before and after. Every vector goes through
// InitVector first and Release last.
struct Pair {
    uint64_t first;
    uint64_t second;
};

// The three pointers and the 8 shared bytes, to prove that a failed call changed nothing.
template <typename T>
struct VectorState {
    T* begin;
    T* end;
    // These bytes hold either the capacity pointer or the inline elements themselves. Kept raw,
    // they can be compared without knowing which.
    unsigned char capacityEnd[8];

    explicit VectorState(const InlineVector<T>& vector) : begin(vector.begin), end(vector.end)
    {
        std::memcpy(capacityEnd, vector.capacityEnd.bytes, 8);
    }
    bool operator==(const VectorState& other) const
    {
        // For inline storage this covers the elements too. For a heap block it compares only the
        // addresses, not what the block holds.
        return begin == other.begin && end == other.end && std::memcmp(capacityEnd, other.capacityEnd, 8) == 0;
    }
};

// Serves blocks `extra` bytes larger than asked and reports that larger end.
class GenerousAllocator final : public Allocator {
public:
    RecordingAllocator inner;
    uint64_t extra = 0;

    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override
    {
        // The inner allocator is asked for the enlarged size, so the extra bytes really exist. Its
        // own end is not requested, because the end is worked out below.
        void* block = inner.Allocate(size + extra, alignment, nullptr);
        // On a refusal end stays as the caller left it, and a null end is accepted.
        if (block && end) {
            *end = static_cast<uint8_t*>(block) + size + extra;
        }
        return block;
    }
    void Free(void* pointer, uint64_t size) override { inner.Free(pointer, size); }
};

TEST(InlineVector, NewVectorIsEmptyAndReleasesWithFreeOfNull)
{
    RecordingAllocator allocator;
    InlineVector<Pair> vector;
    InitVector(vector, &allocator);
    EXPECT_EQ(vector.allocator, &allocator);
    EXPECT_EQ(vector.begin, nullptr);
    EXPECT_EQ(vector.end, nullptr);
    EXPECT_EQ(vector.capacityEnd.pointer, nullptr);
    EXPECT_EQ(ElementCount(vector), 0u);
    EXPECT_EQ(Capacity(vector), 0u);
    // A new vector has a null begin and does not count as using its inline buffer, so Release
    // hands its null storage to the allocator with size 0. An allocator used here must accept that
    // call.
    Release(vector);
    ASSERT_EQ(allocator.calls.size(), 1u);
    EXPECT_TRUE(allocator.calls[0].isFree);
    EXPECT_EQ(allocator.calls[0].pointer, nullptr);
    EXPECT_EQ(allocator.calls[0].size, 0u);
}

// One expected step of a growth sequence: the push that first reaches `size` elements
// leaves this capacity, and makes these allocator calls (Allocate of `allocated` bytes,
// then Free of the old block's `freed` bytes, or no Free when `freed` is -1).
struct GrowthStep {
    uint64_t size;
    uint64_t capacity;
    int64_t allocated; // -1: no Allocate
    int64_t freed;     // -1: no Free; 0: Free(null, 0)
};

template <typename T>
static void CheckGrowth(const std::vector<GrowthStep>& steps, uint64_t alignment)
{
    RecordingAllocator allocator;
    InlineVector<T> vector;
    InitVector(vector, &allocator);
    // The latest heap block, which the next growth is expected to free. It stays null while the
    // elements are inline.
    void* previousBlock = nullptr;
    uint64_t pushed = 0;
    for (const GrowthStep& step : steps) {
        while (pushed < step.size) {
            // Cleared before each push, so after the loop only the calls of the last push remain.
            // For a step of size 33 these are the calls of push 33 alone, not those of pushes 18
            // to 32.
            allocator.calls.clear();
            T value;
            // Fills every byte of the element with its position plus one, so that no element is
            // all zero and a lost or swapped one shows. The sizes in the tables stay small enough
            // for one byte.
            std::memset(&value, static_cast<int>(pushed + 1), sizeof value);
            ASSERT_EQ(PushBack(vector, value), RESULT_OK);
            ++pushed;
        }
        SCOPED_TRACE(testing::Message() << sizeof(T) << "-byte elements, size " << step.size);
        EXPECT_EQ(ElementCount(vector), step.size);
        EXPECT_EQ(Capacity(vector), step.capacity);
        std::vector<AllocationCall> expected;
        if (step.allocated >= 0) {
            // The new block must already be the vector's storage, so its expected address is the
            // current begin.
            expected.push_back({false, static_cast<uint64_t>(step.allocated), alignment, vector.begin});
        }
        if (step.freed >= 0) {
            // The order matters: the new block is requested before the old one is freed, since the
            // elements are moved between them. The recorder notes alignment 0 for a Free.
            expected.push_back({true, static_cast<uint64_t>(step.freed), 0, step.freed == 0 ? nullptr : previousBlock});
        }
        ASSERT_EQ(allocator.calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(allocator.calls[i].isFree, expected[i].isFree) << "call " << i;
            EXPECT_EQ(allocator.calls[i].size, expected[i].size) << "call " << i;
            EXPECT_EQ(allocator.calls[i].alignment, expected[i].alignment) << "call " << i;
            EXPECT_EQ(allocator.calls[i].pointer, expected[i].pointer) << "call " << i;
        }
        // Storage is inline exactly when the whole capacity fits in 8 bytes: 8 x 1, 4 x 2 or 1 x
        // 8. A single 16-byte element never fits.
        EXPECT_EQ(UsesInlineBuffer(vector), step.capacity * sizeof(T) <= 8);
        if (!UsesInlineBuffer(vector)) {
            // Saved only for heap storage, because inline storage is never passed to Free.
            previousBlock = vector.begin;
        }
        // Every element survived the moves, in order.
        for (uint64_t i = 0; i < pushed; ++i) {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(vector.begin + i);
            for (size_t b = 0; b < sizeof(T); ++b) {
                ASSERT_EQ(bytes[b], static_cast<unsigned char>(i + 1)) << "element " << i;
            }
        }
    }
    Release(vector);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(InlineVector, ByteVectorGrowsInlineThenDoubles)
{
    // The move into the inline buffer calls nothing; the first heap block frees nothing.
    CheckGrowth<uint8_t>({{1, 8, -1, -1}, {8, 8, -1, -1}, {9, 16, 16, -1}, {16, 16, -1, -1},
                          {17, 32, 32, 16}, {33, 64, 64, 32}},
                         1);
}

TEST(InlineVector, WideVectorGrowsInlineThenDoubles)
{
    // The fifth element doubles 4 units to 8, which takes 16 bytes. That step frees nothing, as
    // the first 4 units were inside the vector.
    CheckGrowth<uint16_t>({{1, 4, -1, -1}, {4, 4, -1, -1}, {5, 8, 16, -1}, {9, 16, 32, 16}, {17, 32, 64, 32}}, 2);
}

TEST(InlineVector, PointerVectorHoldsOneInline)
{
    // One pointer fills the 8 inline bytes, so the second one already needs a heap block of 2 x 8
    // = 16 bytes.
    CheckGrowth<void*>({{1, 1, -1, -1}, {2, 2, 16, -1}, {3, 4, 32, 16}, {5, 8, 64, 32}}, 8);
}

TEST(InlineVector, SixteenByteElementsGoStraightToTheHeap)
{
    // No inline room: the first push takes a 16-byte block and frees the null storage.
    CheckGrowth<Pair>({{1, 1, 16, 0}, {2, 2, 32, 16}, {3, 4, 64, 32}, {5, 8, 128, 64}}, 8);
}

TEST(InlineVector, ReserveFromEmptyDoublesUpToTheCount)
{
    RecordingAllocator allocator;
    InlineVector<Pair> jobs;
    InitVector(jobs, &allocator);
    ASSERT_EQ(Reserve(jobs, 256), RESULT_OK);
    EXPECT_EQ(Capacity(jobs), 256u);
    EXPECT_EQ(ElementCount(jobs), 0u);
    ASSERT_EQ(allocator.calls.size(), 2u);
    // 256 is reached exactly by doubling, and 256 elements of 16 bytes make 4096. The second call
    // is the Free of the null storage.
    EXPECT_EQ(allocator.calls[0].size, 4096u);
    EXPECT_EQ(allocator.calls[0].alignment, 8u);
    EXPECT_EQ(allocator.calls[1].pointer, nullptr);

    InlineVector<void*> workers;
    InitVector(workers, &allocator);
    ASSERT_EQ(Reserve(workers, 7), RESULT_OK);
    // Doubling passes 4 and stops at 8, the first value that is not below 7. Eight pointers take
    // 64 bytes.
    EXPECT_EQ(Capacity(workers), 8u);
    EXPECT_EQ(allocator.calls[2].size, 64u);

    // Enough capacity: nothing happens.
    allocator.calls.clear();
    // The last count equals the capacity, which still counts as enough.
    for (uint64_t count : {0, 1, 7, 8}) {
        EXPECT_EQ(Reserve(workers, count), RESULT_OK);
    }
    EXPECT_TRUE(allocator.calls.empty());
    EXPECT_EQ(Capacity(workers), 8u);
    Release(jobs);
    Release(workers);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(InlineVector, ReserveStartsFromTwiceTheSizeAndKeepsElements)
{
    RecordingAllocator allocator;
    InlineVector<uint8_t> bytes;
    InitVector(bytes, &allocator);
    ASSERT_EQ(Reserve(bytes, 1), RESULT_OK); // fits inline: no call
    EXPECT_TRUE(UsesInlineBuffer(bytes));
    EXPECT_TRUE(allocator.calls.empty());
    for (uint8_t value : {7, 8, 9}) {
        PushBack(bytes, value);
    }
    ASSERT_EQ(Reserve(bytes, 20), RESULT_OK); // 6 -> 12 -> 24
    // Doubling starts from the 3 elements held, not from the capacity of 8, which would have led
    // to 16 and then 32.
    EXPECT_EQ(Capacity(bytes), 24u);
    ASSERT_EQ(allocator.calls.size(), 1u);
    EXPECT_EQ(allocator.calls[0].size, 24u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin, bytes.end), (std::vector<uint8_t>{7, 8, 9}));
    Release(bytes);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(InlineVector, RefusedGrowthLeavesTheVectorAsItWas)
{
    RecordingAllocator allocator;
    // Refuses every call from the first one on, so that the push and the Reserve below both fail.
    allocator.failFrom = 0;

    InlineVector<Pair> pairs;
    InitVector(pairs, &allocator);
    VectorState<Pair> empty(pairs);
    EXPECT_EQ(PushBack(pairs, Pair{1, 2}), RESULT_OUT_OF_MEMORY);
    EXPECT_TRUE(VectorState<Pair>(pairs) == empty);
    EXPECT_EQ(Reserve(pairs, 256), RESULT_OUT_OF_MEMORY);
    EXPECT_TRUE(VectorState<Pair>(pairs) == empty);

    InlineVector<uint8_t> bytes;
    InitVector(bytes, &allocator);
    for (uint8_t i = 0; i < 8; ++i) {
        ASSERT_EQ(PushBack(bytes, i), RESULT_OK); // the inline buffer needs no allocator
    }
    // All 8 inline bytes hold elements here, so the snapshot would also catch a failed push that
    // had overwritten one of them with a capacity pointer.
    VectorState<uint8_t> full(bytes);
    EXPECT_EQ(PushBack(bytes, uint8_t(8)), RESULT_OUT_OF_MEMORY);
    EXPECT_TRUE(VectorState<uint8_t>(bytes) == full);
    EXPECT_EQ(Reserve(bytes, 9), RESULT_OUT_OF_MEMORY);
    EXPECT_TRUE(VectorState<uint8_t>(bytes) == full);
    // Counts both vectors: storage may be given up only once its replacement has arrived.
    EXPECT_EQ(allocator.CountFrees(), 0);

    // Once the allocator gives again, the same push succeeds.
    allocator.failFrom = -1;
    EXPECT_EQ(PushBack(bytes, uint8_t(8)), RESULT_OK);
    EXPECT_EQ(ElementCount(bytes), 9u);
    for (uint8_t i = 0; i < 9; ++i) {
        EXPECT_EQ(bytes.begin[i], i);
    }
    Release(bytes);
    Release(pairs);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(InlineVector, LargerBlockIsUsedUpToItsLastWholeElement)
{
    struct Case { uint64_t extra; uint64_t pairCapacity; uint64_t byteCapacity; };
    // The blocks are 16 + extra bytes, so 16, 31, 32 and 36. Divided by 16 and rounded down that
    // gives 1, 1, 2 and 2 pairs, while byte elements use every byte.
    const Case cases[] = {{0, 1, 16}, {15, 1, 31}, {16, 2, 32}, {20, 2, 36}};
    for (const Case& c : cases) {
        GenerousAllocator allocator;
        allocator.extra = c.extra;
        InlineVector<Pair> pairs;
        InitVector(pairs, &allocator);
        ASSERT_EQ(PushBack(pairs, Pair{1, 1}), RESULT_OK);
        EXPECT_EQ(Capacity(pairs), c.pairCapacity) << "extra " << c.extra;

        InlineVector<uint8_t> bytes;
        InitVector(bytes, &allocator);
        // A count of 9 is too large for the inline buffer and doubles to a request of 16 bytes,
        // the same as for one pair.
        ASSERT_EQ(Reserve(bytes, 9), RESULT_OK);
        EXPECT_EQ(Capacity(bytes), c.byteCapacity) << "extra " << c.extra;
        Release(pairs);
        Release(bytes);
    }
}

TEST(InlineVector, PushingOwnElementWhileGrowingReadsItBeforeTheMove)
{
    RecordingAllocator allocator;
    InlineVector<Pair> pairs;
    InitVector(pairs, &allocator);
    // Fills the capacity of 1, so the next push has to grow.
    PushBack(pairs, Pair{11, 22});
    // Full: the pushed value lives in the block that the growth gives back.
    ASSERT_EQ(PushBack(pairs, pairs.begin[0]), RESULT_OK);
    // The vector is full again at 2 of 2, so this push grows too, this time from a block with two
    // elements. PushBack has to take the value before it frees the block that the argument refers
    // to.
    ASSERT_EQ(PushBack(pairs, pairs.begin[1]), RESULT_OK);
    ASSERT_EQ(ElementCount(pairs), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pairs.begin[i].first, 11u);
        EXPECT_EQ(pairs.begin[i].second, 22u);
    }
    Release(pairs);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(InlineVector, PopAndClearKeepTheStorage)
{
    RecordingAllocator allocator;
    InlineVector<uint16_t> units;
    InitVector(units, &allocator);
    // Six units exceed the 4 that fit inline, so the vector moves to a heap block of 8 units.
    for (uint16_t i = 0; i < 6; ++i) {
        PushBack(units, i);
    }
    uint16_t* block = units.begin;
    PopBack(units);
    EXPECT_EQ(ElementCount(units), 5u);
    // The values were 0 to 5. Removing the 5 leaves 4 as the last.
    EXPECT_EQ(units.end[-1], 4);
    Clear(units);
    EXPECT_EQ(ElementCount(units), 0u);
    EXPECT_EQ(Capacity(units), 8u);
    EXPECT_EQ(units.begin, block);

    // Refilling up to the capacity allocates nothing more.
    allocator.calls.clear();
    // Eight pushes fill the kept capacity exactly; a ninth would allocate.
    for (uint16_t i = 0; i < 8; ++i) {
        PushBack(units, i);
    }
    EXPECT_TRUE(allocator.calls.empty());
    EXPECT_EQ(units.begin, block);

    Release(units);
    ASSERT_EQ(allocator.calls.size(), 1u);
    EXPECT_TRUE(allocator.calls[0].isFree);
    EXPECT_EQ(allocator.calls[0].pointer, block);
    // The whole capacity in bytes: 8 units of 2 bytes.
    EXPECT_EQ(allocator.calls[0].size, 16u);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(InlineVector, ReleaseOfInlineStorageCallsNothing)
{
    RecordingAllocator allocator;
    InlineVector<void*> workers;
    InitVector(workers, &allocator);
    // The allocator's address serves only as a recognisable pointer value. It fills the inline
    // buffer exactly.
    PushBack(workers, static_cast<void*>(&allocator));
    EXPECT_TRUE(UsesInlineBuffer(workers));
    EXPECT_EQ(workers.begin[0], &allocator);
    Release(workers);
    // Unlike a vector that never held anything, one with inline storage does not even make a Free
    // call with null.
    EXPECT_TRUE(allocator.calls.empty());
}
