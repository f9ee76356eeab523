// Windows virtual keys to HID keyboard usages.
#include "platform/key_codes.h"

KeyCode KeyFromVirtualKey(uint8_t virtualKey)
{
    // Runs of consecutive virtual keys that map onto consecutive usages.
    if (virtualKey >= 0x31 && virtualKey <= 0x39) { // digits 1 to 9
        return 0x7001E + (virtualKey - 0x31u);
    }
    if (virtualKey >= 0x41 && virtualKey <= 0x5A) { // letters A to Z
        return 0x70004 + (virtualKey - 0x41u);
    }
    if (virtualKey >= 0x61 && virtualKey <= 0x69) { // keypad 1 to 9
        return 0x70059 + (virtualKey - 0x61u);
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) { // F1 to F12
        return 0x7003A + (virtualKey - 0x70u);
    }
    if (virtualKey >= 0x7C && virtualKey <= 0x87) { // F13 to F24
        return 0x70068 + (virtualKey - 0x7Cu);
    }
    switch (virtualKey) {
    case 0x09: return 0x7002B; // Tab
    case 0x0D: return 0x70028; // Enter
    case 0x10: return 0x700E1; // Shift: Left Shift
    case 0x11: return 0x700E0; // Control: Left Control
    case 0x12: return 0x700E2; // Alt: Left Alt
    case 0x13: return 0x70048; // Pause
    case 0x1B: return KEY_ESCAPE;
    case 0x20: return 0x7002C; // Space bar
    case 0x23: return 0x7004D; // End
    case 0x24: return 0x7004A; // Home
    case 0x25: return 0x70050; // Left arrow
    case 0x26: return 0x70052; // Up arrow
    case 0x27: return 0x7004F; // Right arrow
    case 0x28: return 0x70051; // Down arrow
    case 0x2C: return 0x70046; // Print Screen
    case 0x2D: return 0x70049; // Insert
    case 0x2E: return 0x7004C; // Delete forward
    case 0x2F: return 0x70075; // Help
    case 0x30: return 0x70027; // 0
    case 0x5B: return 0x700E3; // Left GUI
    case 0x5C: return 0x700E7; // Right GUI
    case 0x5D: return 0x70076; // Menu
    case 0x60: return 0x70062; // Keypad 0
    case 0x6A: return 0x70055; // Keypad *
    case 0x6B: return 0x70057; // Keypad +
    case 0x6D: return 0x70056; // Keypad -
    case 0x6E: return 0x70063; // Keypad .
    case 0x6F: return 0x70054; // Keypad /
    case 0x90: return 0x70053; // Num Lock
    case 0x91: return 0x70047; // Scroll Lock
    default: return KEY_NONE;
    }
}
