// Test windows: plain borderless popups to draw into, and reading their pixels back.
#pragma once

#include "present/frame_surface.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <vector>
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
// It is not activated: under Wine, destroying the active window of a display without a
// window manager waits two seconds.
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
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    return window;
}

// Colour words are 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
inline COLORREF ToColorRef(uint32_t color)
{
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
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

// What the window's client area shows, as colour words, read back in one copy.
struct WindowPixels {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline WindowPixels CaptureWindow(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    WindowPixels shown = {client.right, client.bottom, {}};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shown.width;
    info.bmiHeader.biHeight = -shown.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC context = GetDC(window);
    HDC memory = CreateCompatibleDC(context);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shown.width, shown.height, context, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* words = static_cast<const uint32_t*>(bits);
    for (int32_t i = 0; i < shown.width * shown.height; ++i) {
        shown.pixels.push_back(words[i] & 0xFFFFFF);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(window, context);
    DeleteObject(bitmap);
    return shown;
}

// Success when every pixel shows expected(x, y); otherwise names the first that does not.
template <typename Expected>
testing::AssertionResult ShowsEverywhere(const WindowPixels& shown, Expected expected)
{
    for (int32_t y = 0; y < shown.height; ++y) {
        for (int32_t x = 0; x < shown.width; ++x) {
            uint32_t wanted = expected(x, y);
            if (shown.At(x, y) != wanted) {
                return testing::AssertionFailure() << "(" << x << ", " << y << ") shows 0x" << std::hex
                    << shown.At(x, y) << " instead of 0x" << wanted;
            }
        }
    }
    return testing::AssertionSuccess();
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
