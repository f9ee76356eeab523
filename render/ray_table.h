// The per-pixel ray directions of the internal frame, with the camera's rotation and position.
#pragma once

#include "core/allocator.h"
#include "core/result_code.h"
#include "math/fixed.h"
#include "render/camera.h"
#include "render/frame_sizes.h"

// One direction per pixel of the internal frame.
constexpr uint64_t RAY_TABLE_WIDTH = INTERNAL_WIDTH;
constexpr uint64_t RAY_TABLE_HEIGHT = INTERNAL_HEIGHT;

// Direction space: x across the frame (-1 at column 0, +1 at the last column), y down it
// (from -0.5625 at row 0 to +0.5625 at the last row: 576 / 1024 of x's span), z forward.
// The rotation's columns are the camera's right, second and forward axes in world space
// (z up).
// The record and its directions are one block, the directions right after the record.
struct RayTable {
    uint64_t width;
    uint64_t height;
    Fixed fieldOfView;
    Vec3* directions; // element row * width + column, unit length
    Mat3 rotation;
    Vec3 position;
};

// Size of the one block of record and directions.
uint64_t RayTableBlockSize();

// Makes the table for a horizontal field of view in Fixed radians. On failure *table is
// not written: RESULT_OUT_OF_MEMORY, or FillRayTable's code after the block went back.
ResultCode CreateRayTable(RayTable** table, Allocator* allocator, Fixed fieldOfView);

// Returns the one block with its full size.
void DestroyRayTable(RayTable* table, Allocator* allocator);

// Fills RAY_TABLE_WIDTH x RAY_TABLE_HEIGHT unit directions into `storage`. RESULT_INVALID_ARGUMENT, with nothing
// written, for a zero field of view, one whose half has a sine of 0, or missing storage.
ResultCode FillRayTable(RayTable* table, Fixed fieldOfView, Vec3* storage);

// The pixel's direction turned by the camera's rotation; not normalised again.
inline Vec3 RotatedDirection(const RayTable* table, uint64_t column, uint64_t row)
{
    return MatMulVec(table->rotation, table->directions[row * table->width + column]);
}
