// KeyCode: keys and mouse buttons named by their USB HID usage page and usage id.
#pragma once

#include <stdint.h>

// Usage page in the high 16 bits, usage id in the low 16 bits: page 0x07 for keyboard
// keys, page 0x09 for mouse buttons (button 1 is the primary one).
typedef uint32_t KeyCode;

constexpr KeyCode KEY_NONE = 0x70000; // keyboard page, usage 0: a key without a mapping
constexpr KeyCode KEY_ESCAPE = 0x70029;
constexpr KeyCode KEY_MOUSE_LEFT = 0x90001;
constexpr KeyCode KEY_MOUSE_RIGHT = 0x90002;
constexpr KeyCode KEY_MOUSE_MIDDLE = 0x90003;

// The code of a Windows virtual key, or KEY_NONE. Only the virtual key is looked at, so
// left and right modifiers give the left one and keypad Enter gives Enter.
KeyCode KeyFromVirtualKey(uint8_t virtualKey);
