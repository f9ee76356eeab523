// Utf8ToWide and WideToUtf8: converted texts, storage they take, and the error mapping.
#include "core/text_conversion.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <vector>

// The element type follows from the string: a WideString gives uint16_t units and a String gives
// uint8_t. Comparing whole vectors lets a mismatch print all units.
template <typename T>
static std::vector<T> Units(const InlineVector<T>& string)
{
    // The range up to end takes in the terminator, so each expected list closes with 0 and an
    // empty string compares equal to {0}, not to an empty vector.
    return std::vector<T>(string.begin, string.end);
}

TEST(Utf8ToWide, ConvertsTextsWithTheirTerminator)
{
    struct Case { const char* text; std::vector<uint16_t> expected; };
    // The last case lies above 0xFFFF and needs a surrogate pair: F0 9F 98 80 is U+1F600, less
    // 0x10000 leaves 0xF600, whose upper ten bits give 0xD800 + 0x3D = 0xD83D and whose lower ten
    // give 0xDC00 + 0x200 = 0xDE00.
    const Case cases[] = {
        {"", {0}},
        {"worker", {'w', 'o', 'r', 'k', 'e', 'r', 0}},
        {"game window", {'g', 'a', 'm', 'e', ' ', 'w', 'i', 'n', 'd', 'o', 'w', 0}},
        {"\xC3\xA9\xE2\x82\xAC", {0x00E9, 0x20AC, 0}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00, 0}},
    };
    for (const Case& c : cases) {
        RecordingAllocator allocator;
        WideString out;
        CreateString(out, &allocator);
        EXPECT_EQ(Utf8ToWide(c.text, out), RESULT_OK) << c.text;
        EXPECT_EQ(Units(out), c.expected) << c.text;
        Release(out);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}

// A text too long for the inline units takes one block, aligned for its units.
TEST(Utf8ToWide, ALongerTextTakesOneBlockOfWholeUnits)
{
    struct Case { const char* text; uint64_t blockBytes; uint64_t capacity; };
    const Case cases[] = {
        {"game window", 32, 16},
        {"worker", 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingAllocator allocator;
        WideString out;
        CreateString(out, &allocator);
        ASSERT_EQ(Utf8ToWide(c.text, out), RESULT_OK);
        ASSERT_EQ(allocator.calls.size(), 1u);
        EXPECT_EQ(allocator.calls[0].size, c.blockBytes);
        EXPECT_EQ(allocator.calls[0].alignment, 2u);
        EXPECT_EQ(TextLength(out), strlen(c.text));
        EXPECT_EQ(ElementCount(out), strlen(c.text) + 1);
        EXPECT_EQ(Capacity(out), c.capacity);
        Release(out);
    }
}

TEST(Utf8ToWide, InvalidBytesArePassedOnAsThePlatformSubstitutes)
{
    RecordingAllocator allocator;
    WideString out;
    CreateString(out, &allocator);
    // The literal is split because b is a hex digit: written together, \xFFb would be read as one
    // escape.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b", out), RESULT_OK);
    // begin[1] is left unchecked, since what replaces the bad byte is the platform's choice. Only
    // its length of one unit and its intact neighbours are fixed here.
    ASSERT_EQ(TextLength(out), 3u);
    EXPECT_EQ(out.begin[0], 'a');
    EXPECT_EQ(out.begin[2], 'b');
    EXPECT_EQ(out.begin[3], 0);
    Release(out);
}

// One code point of each UTF-8 length, the four bytes from a surrogate pair: each fits the
// inline bytes.
TEST(WideToUtf8, ConvertsCodePointsOfEveryLengthInline)
{
    struct Case { std::vector<uint16_t> text; std::vector<uint8_t> expected; };
    const Case cases[] = {
        {{0x0041, 0}, {0x41, 0}},
        {{0x00E9, 0}, {0xC3, 0xA9, 0}},
        {{0x20AC, 0}, {0xE2, 0x82, 0xAC, 0}},
        {{0xD83D, 0xDE00, 0}, {0xF0, 0x9F, 0x98, 0x80, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first unit " << c.text[0]);
        RecordingAllocator allocator;
        String out;
        CreateString(out, &allocator);
        EXPECT_EQ(WideToUtf8(c.text.data(), out), RESULT_OK);
        EXPECT_EQ(Units(out), c.expected);
        EXPECT_TRUE(UsesInlineBuffer(out));
        EXPECT_TRUE(allocator.calls.empty());
        Release(out);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}

TEST(TextConversion, ReplacesEarlierContentLongerOrShorter)
{
    RecordingAllocator allocator;
    WideString wide;
    CreateString(wide, &allocator);
    ASSERT_EQ(Utf8ToWide("ab", wide), RESULT_OK);
    ASSERT_EQ(Utf8ToWide("game window", wide), RESULT_OK);
    EXPECT_EQ(TextLength(wide), 11u);
    EXPECT_EQ(wide.begin[0], 'g');
    // Taken while the string holds its longest text, to show below that a shorter one keeps the
    // storage.
    uint64_t capacity = Capacity(wide);
    ASSERT_EQ(Utf8ToWide("xy", wide), RESULT_OK);
    // A full comparison, so units left over from "game window" behind the new terminator would
    // show.
    EXPECT_EQ(Units(wide), (std::vector<uint16_t>{'x', 'y', 0}));
    EXPECT_EQ(Capacity(wide), capacity);
    Release(wide);

    String narrow;
    CreateString(narrow, &allocator);
    const uint16_t longer[] = {'l', 'o', 'n', 'g', 'e', 'r', ' ', 't', 'e', 'x', 't', 0};
    const uint16_t shorter[] = {'o', 'k', 0};
    ASSERT_EQ(WideToUtf8(longer, narrow), RESULT_OK);
    EXPECT_EQ(TextLength(narrow), 11u);
    ASSERT_EQ(WideToUtf8(shorter, narrow), RESULT_OK);
    EXPECT_EQ(Units(narrow), (std::vector<uint8_t>{'o', 'k', 0}));
    Release(narrow);
    EXPECT_EQ(allocator.liveBlocks, 0);
}

TEST(TextConversion, StringThatCannotGrowGivesOutOfMemory)
{
    RecordingAllocator allocator;
    WideString wide;
    CreateString(wide, &allocator);
    ASSERT_EQ(Utf8ToWide("ab", wide), RESULT_OK);
    // Refuses every allocation from here on. "ab" was converted before and its three units needed
    // no block.
    allocator.failFrom = 0;
    EXPECT_EQ(Utf8ToWide("game window", wide), RESULT_OUT_OF_MEMORY);
    // A refused growth leaves the earlier text whole, terminator included.
    EXPECT_EQ(Units(wide), (std::vector<uint16_t>{'a', 'b', 0}));

    String narrow;
    CreateString(narrow, &allocator);
    const uint16_t longer[] = {'l', 'o', 'n', 'g', 'e', 'r', ' ', 't', 'e', 'x', 't', 0};
    EXPECT_EQ(WideToUtf8(longer, narrow), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(Units(narrow), (std::vector<uint8_t>{0}));
    // Neither string has been released at this point, so zero live blocks shows that both still
    // use their inline storage.
    EXPECT_EQ(allocator.liveBlocks, 0);
}

// One pass of a converter fails with a chosen result and last error: the platform's stand-in
// for it counts its calls, the measuring pass first.
struct FaultCase {
    // 0 is the measuring pass, 1 the converting pass.
    int failingPass;
    // What the failing call returns. Besides 0 the table uses -1, and 3, a positive count that
    // still fails because "game window" has 11 letters.
    int failedResult;
    DWORD lastError;
    ResultCode expected;
};

// Measuring pass with every mapped error, and a converting pass that returns 0 or a
// count other than the measured one.
static const FaultCase FAULT_CASES[] = {
    {0, 0, ERROR_INSUFFICIENT_BUFFER, RESULT_OUT_OF_MEMORY},
    {0, 0, ERROR_NO_UNICODE_TRANSLATION, RESULT_BAD_DATA},
    {0, 0, ERROR_INVALID_PARAMETER, RESULT_PLATFORM_FAILURE},
    {0, 0, 0, RESULT_PLATFORM_FAILURE},
    {0, -1, ERROR_NO_UNICODE_TRANSLATION, RESULT_BAD_DATA},
    {1, 0, ERROR_INSUFFICIENT_BUFFER, RESULT_OUT_OF_MEMORY},
    {1, 0, ERROR_NO_UNICODE_TRANSLATION, RESULT_BAD_DATA},
    {1, 3, ERROR_INVALID_FLAGS, RESULT_PLATFORM_FAILURE},
};

// Each converter with every fault case: the text it held before, converted over with
// "game window" while `call` fails as the case plans.
template <typename Unit, typename TextUnit, typename Convert>
static void ExpectFaultsMapped(PlatformCall call, Convert convert, const TextUnit* old, const TextUnit* text)
{
    for (const FaultCase& c : FAULT_CASES) {
        SCOPED_TRACE(testing::Message() << PLATFORM_CALL_NAMES[call] << " pass " << c.failingPass << " error "
                                        << c.lastError);
        RecordingAllocator allocator;
        InlineVector<Unit> out;
        CreateString(out, &allocator);
        ASSERT_EQ(convert(old, out), RESULT_OK);

        PlatformStandIns platform;
        platform.calls.plans.push_back({call, c.failingPass, c.lastError, c.failedResult});
        ResultCode result = convert(text, out);
        platform.Restore();
        int passes = platform.calls.calls[call];

        EXPECT_EQ(result, c.expected);
        if (c.failingPass == 0) {
            EXPECT_EQ(passes, 1);
            EXPECT_EQ(Units(out), (std::vector<Unit>{'o', 'l', 'd', 0})) << "a failed measure keeps the text";
        } else {
            EXPECT_EQ(passes, 2);
            EXPECT_EQ(Units(out), (std::vector<Unit>{0})) << "a failed conversion leaves an empty text";
        }
        Release(out);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}

TEST(TextConversion, BothConvertersMapPlatformFailures)
{
    ExpectFaultsMapped<uint16_t>(
        CALL_MULTI_BYTE_TO_WIDE, [](const char* in, WideString& out) { return Utf8ToWide(in, out); }, "old",
        "game window");
    const uint16_t text[] = {'g', 'a', 'm', 'e', ' ', 'w', 'i', 'n', 'd', 'o', 'w', 0};
    const uint16_t old[] = {'o', 'l', 'd', 0};
    ExpectFaultsMapped<uint8_t>(
        CALL_WIDE_TO_MULTI_BYTE, [](const uint16_t* in, String& out) { return WideToUtf8(in, out); }, old, text);
}
