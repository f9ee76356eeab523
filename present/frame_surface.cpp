// Frame surfaces: bitmap descriptions, DIB-section creation and deletion, unscaled drawing.
#include "present/frame_surface.h"

#include "core/allocator.h"
#include "present/surface_pools.h"

// Turns an image description into a bitmap with directly writable pixels and copies rectangles of
// it to a paint target. CreateFrameSurface validates the description through BuildBitmapInfo
// before taking a pool slot, so a bad one leaves nothing to undo; later failures give the slot
// back. A surface stays usable until DeleteFrameSurface, which frees the bitmap before the slot
// can be handed out again.
ResultCode BuildBitmapInfo(BITMAPINFO* info, const ImageDesc& desc)
{
    // Zero leaves BI_RGB, no resolution and no colour table.
    FillBytes(info, 0, sizeof *info);
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(desc.width);
    header.biHeight = static_cast<LONG>(0 - desc.height); // negative: row 0 is the top row
    header.biPlanes = 1;
    if (desc.format == PIXEL_FORMAT_32BPP) {
        header.biBitCount = 32;
    } else if (desc.format == PIXEL_FORMAT_24BPP) {
        header.biBitCount = 24;
    } else {
        return RESULT_BAD_DATA;
    }
    // Windows pads every bitmap row to a multiple of 4 bytes.
    uint64_t rowBytes = (header.biBitCount * desc.width / 8 + 3) & ~uint64_t{3};
    // At 24 bits and width 5 a row has 15 bytes; adding 3 gives 18, and clearing the low two bits
    // gives 16, the only stride accepted.
    if (desc.stride != rowBytes) {
        return RESULT_BAD_DATA;
    }
    return RESULT_OK;
}

ResultCode CreateFrameSurface(const ImageDesc& desc, FrameSurface** surface)
{
    BITMAPINFO info;
    ResultCode result = BuildBitmapInfo(&info, desc);
    if (result != RESULT_OK) {
        return result;
    }
    FrameSurface* slot = AcquireSurface();
    if (!slot) {
        return RESULT_EXHAUSTED;
    }
    // A reused slot still holds the values of its previous surface, so both handle and pixel
    // pointer are reset.
    slot->bitmap = nullptr;
    slot->image = desc;
    slot->image.pixels = nullptr;

    HDC screen = GetDC(nullptr);
    if (!screen) {
        ReleaseSurface(slot);
        return RESULT_PLATFORM_FAILURE;
    }
    void* pixels = nullptr;
    slot->bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!slot->bitmap) {
        ReleaseDC(nullptr, screen);
        ReleaseSurface(slot);
        return RESULT_PLATFORM_FAILURE;
    }
    slot->image.pixels = static_cast<uint8_t*>(pixels);
    ReleaseDC(nullptr, screen);
    *surface = slot;
    return RESULT_OK;
}

void DeleteFrameSurface(FrameSurface* surface)
{
    DeleteObject(surface->bitmap);
    ReleaseSurface(surface);
}

void DrawSurface(PaintTarget& target, const Bounds& destination, const Point& source, FrameSurface* surface)
{
    HGDIOBJ previous = SelectObject(target.memoryContext, surface->bitmap);
    BitBlt(target.deviceContext, destination.x, destination.y, destination.width, destination.height,
        target.memoryContext, source.x, source.y, SRCCOPY);
    // Putting the old bitmap back leaves the surface's bitmap unselected, as DeleteObject cannot
    // delete one still selected into a device context.
    SelectObject(target.memoryContext, previous);
}
