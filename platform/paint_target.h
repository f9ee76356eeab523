// PaintTarget: the device contexts of one drawing into one window.
#pragma once

#include <windows.h>

// Owns nothing: whoever filled it releases the device contexts.
struct PaintTarget {
    HWND window;
    HDC deviceContext;
    HDC memoryContext; // compatible with deviceContext; bitmaps are selected into it to be copied
    RECT area;         // the area to paint, in deviceContext's coordinates
};
