// FrameSurface: a top-down DIB section whose pixel memory is written directly, and its drawing.
#pragma once

#include "core/result_code.h"
#include "platform/geometry.h"
#include "platform/paint_target.h"
#include "present/image_desc.h"

#include <stdint.h>
#include <windows.h>

// The bitmap owns the pixel memory that image.pixels points into.
struct FrameSurface {
    HBITMAP bitmap;
    ImageDesc image;
};

// Fills a BITMAPINFO for a top-down BI_RGB bitmap of the description. RESULT_BAD_DATA when
// the format is unknown or the stride is not the row size padded to a multiple of 4.
ResultCode BuildBitmapInfo(BITMAPINFO* info, const ImageDesc& desc);

// Takes a surface slot and creates its DIB section; desc.pixels is ignored. RESULT_BAD_DATA
// for an unusable description, RESULT_EXHAUSTED when no slot is free, RESULT_PLATFORM_FAILURE
// when the screen context or the bitmap cannot be had. Nothing stays taken on failure.
ResultCode CreateFrameSurface(const ImageDesc& desc, FrameSurface** surface);

// Deletes the bitmap and gives the slot back.
void DeleteFrameSurface(FrameSurface* surface);

// Copies a rectangle of the surface, unscaled, from `source` to `destination` in the target.
void DrawSurface(PaintTarget& target, const Bounds& destination, const Point& source, FrameSurface* surface);
