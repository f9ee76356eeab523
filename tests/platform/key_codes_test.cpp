// KeyFromVirtualKey over all 256 virtual keys, against the mapping written out as a table.
#include "platform/key_codes.h"

#include <gtest/gtest.h>

struct KeyRow {
    uint8_t firstKey;
    uint8_t lastKey;
    KeyCode firstCode; // lastKey maps to firstCode + (lastKey - firstKey)
};

static constexpr KeyRow KEY_ROWS[] = {
    {0x09, 0x09, 0x7002B}, // Tab
    {0x0D, 0x0D, 0x70028}, // Enter
    {0x10, 0x10, 0x700E1}, // Shift
    {0x11, 0x11, 0x700E0}, // Control
    {0x12, 0x12, 0x700E2}, // Alt
    {0x13, 0x13, 0x70048}, // Pause
    {0x1B, 0x1B, 0x70029}, // Escape
    {0x20, 0x20, 0x7002C}, // Space
    {0x23, 0x23, 0x7004D}, // End
    {0x24, 0x24, 0x7004A}, // Home
    {0x25, 0x25, 0x70050}, // Left
    {0x26, 0x26, 0x70052}, // Up
    {0x27, 0x27, 0x7004F}, // Right
    {0x28, 0x28, 0x70051}, // Down
    {0x2C, 0x2C, 0x70046}, // Print Screen
    {0x2D, 0x2D, 0x70049}, // Insert
    {0x2E, 0x2E, 0x7004C}, // Delete
    {0x2F, 0x2F, 0x70075}, // Help
    {0x30, 0x30, 0x70027}, // 0
    {0x31, 0x39, 0x7001E}, // 1 to 9
    {0x41, 0x5A, 0x70004}, // A to Z
    {0x5B, 0x5B, 0x700E3}, // Left GUI
    {0x5C, 0x5C, 0x700E7}, // Right GUI
    {0x5D, 0x5D, 0x70076}, // Menu
    {0x60, 0x60, 0x70062}, // Keypad 0
    {0x61, 0x69, 0x70059}, // Keypad 1 to 9
    {0x6A, 0x6A, 0x70055}, // Keypad *
    {0x6B, 0x6B, 0x70057}, // Keypad +
    {0x6D, 0x6D, 0x70056}, // Keypad -
    {0x6E, 0x6E, 0x70063}, // Keypad .
    {0x6F, 0x6F, 0x70054}, // Keypad /
    {0x70, 0x7B, 0x7003A}, // F1 to F12
    {0x7C, 0x87, 0x70068}, // F13 to F24
    {0x90, 0x90, 0x70053}, // Num Lock
    {0x91, 0x91, 0x70047}, // Scroll Lock
};

static KeyCode ExpectedCode(int virtualKey)
{
    for (const KeyRow& row : KEY_ROWS) {
        if (virtualKey >= row.firstKey && virtualKey <= row.lastKey) {
            return row.firstCode + static_cast<KeyCode>(virtualKey - row.firstKey);
        }
    }
    return KEY_NONE;
}

TEST(KeyFromVirtualKey, MapsEveryVirtualKeyAsTheTableSays)
{
    for (int virtualKey = 0; virtualKey < 256; ++virtualKey) {
        EXPECT_EQ(KeyFromVirtualKey(static_cast<uint8_t>(virtualKey)), ExpectedCode(virtualKey))
            << "virtual key " << virtualKey;
    }
}

TEST(KeyFromVirtualKey, EndsOfTheRuns)
{
    EXPECT_EQ(KeyFromVirtualKey(0x39), 0x70026u); // 9
    EXPECT_EQ(KeyFromVirtualKey(0x5A), 0x7001Du); // Z
    EXPECT_EQ(KeyFromVirtualKey(0x69), 0x70061u); // keypad 9
    EXPECT_EQ(KeyFromVirtualKey(0x7B), 0x70045u); // F12
    EXPECT_EQ(KeyFromVirtualKey(0x87), 0x70073u); // F24
}

TEST(KeyFromVirtualKey, KeysWithoutAMappingGiveNone)
{
    const uint8_t unmapped[] = {
        0x00, 0xFF,
        0x08, // Backspace
        0x14, // Caps Lock
        0x21, // Page Up
        0x22, // Page Down
        0x6C, // keypad separator
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, // side-specific modifiers
        0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, // punctuation
        0x3A, 0x40, 0x88, 0x92,             // just past or before a run
    };
    for (uint8_t virtualKey : unmapped) {
        EXPECT_EQ(KeyFromVirtualKey(virtualKey), KEY_NONE) << "virtual key " << int(virtualKey);
    }
}

TEST(KeyCodes, NamedValues)
{
    EXPECT_EQ(KEY_NONE, 0x70000u);
    EXPECT_EQ(KEY_ESCAPE, 0x70029u);
    EXPECT_EQ(KeyFromVirtualKey(0x1B), KEY_ESCAPE);
    EXPECT_EQ(KEY_MOUSE_LEFT, 0x90001u);
    EXPECT_EQ(KEY_MOUSE_RIGHT, 0x90002u);
    EXPECT_EQ(KEY_MOUSE_MIDDLE, 0x90003u);
}
