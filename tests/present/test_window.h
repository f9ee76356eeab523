// Test windows: plain borderless popups to draw into, and reading their pixels back.
#pragma once

#include "present/frame_surface.h"

#include <stdint.h>
#include <windows.h>

// Paint messages are validated without drawing and the background is never erased, so
// what a test draws stays as it was until the test draws again.
inline LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        ValidateRect(window, nullptr);
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A shown WS_POPUP of the given client size at (0, 0); null when no display is available.
inline HWND CreateTestWindow(int32_t width, int32_t height)
{
    static ATOM windowClass = 0;
    if (!windowClass) {
        WNDCLASSEXW description = {};
        description.cbSize = sizeof description;
        description.lpfnWndProc = &TestWindowProcedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"PresentTestWindow";
        windowClass = RegisterClassExW(&description);
    }
    HWND window = CreateWindowExW(0, L"PresentTestWindow", L"present test", WS_POPUP, 0, 0, width, height,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

// Colour words are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
inline COLORREF ToColorRef(uint32_t color)
{
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

inline uint32_t FromColorRef(COLORREF color)
{
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

inline void FillWindow(HWND window, uint32_t color)
{
    HDC context = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    FillRect(context, &client, brush);
    DeleteObject(brush);
    ReleaseDC(window, context);
}

// The colour word at a client position, as the window shows it.
inline uint32_t ReadPixel(HWND window, int32_t x, int32_t y)
{
    HDC context = GetDC(window);
    COLORREF color = GetPixel(context, x, y);
    ReleaseDC(window, context);
    return FromColorRef(color);
}

// A colour word that differs at every pixel of a small surface.
inline uint32_t PatternColor(uint64_t x, uint64_t y)
{
    return static_cast<uint32_t>(((x * 4 + 3) & 0xFF) << 16 | ((y * 4 + 3) & 0xFF) << 8 | 0x5A);
}

// Writes PatternColor into every pixel of a 32-bit surface, once GDI is done with it.
inline void FillPattern(FrameSurface* surface)
{
    GdiFlush();
    for (uint64_t y = 0; y < surface->image.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(surface->image.pixels + y * surface->image.stride);
        for (uint64_t x = 0; x < surface->image.width; ++x) {
            row[x] = PatternColor(x, y);
        }
    }
}
