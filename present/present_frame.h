// PresentFrame: shows a finished frame in the main window.
#pragma once

#include <windows.h>

class MainWindowListener;
struct FrameSurface;

// Copies the whole surface, unscaled, to the top-left corner of the window's client area,
// and records it in the listener, which repaints from it later. When the copy cannot be
// made the surface is still recorded and nothing is reported.
void PresentFrame(MainWindowListener& listener, HWND window, FrameSurface* surface);
