// PresentFrame: shows a finished frame in the main window. It lives with the application,
// whose listener it records the frame in.
#pragma once

class MainWindowListener;
struct FrameSurface;

// The window handle as <windows.h> declares it, so that this header needs nothing else of it.
struct HWND__;
typedef HWND__* HWND;

// Copies the whole surface, unscaled, to the top-left corner of the window's client area,
// and records it in the listener, which repaints from it later. When the copy cannot be
// made the surface is still recorded and nothing is reported.
void PresentFrame(MainWindowListener& listener, HWND window, FrameSurface* surface);
