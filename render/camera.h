// The camera record and its motion: turned by the demo clock, drifting at constant speed.
#pragma once

#include "math/fixed.h"

struct RayTable;

// Owned by the application; the renderer moves it every frame. Starts at (0, 0, 0).
struct CameraState {
    Vec3 position;
};

// Longest frame gap MoveCamera counts: its milliseconds are held as a Fixed (ms << 16).
constexpr uint32_t MOVE_CAMERA_MAX_MILLISECONDS = 32767;

// Writes the table's rotation from the demo clock (Fixed seconds): the camera looks along
// +x and 45 degrees down, swinging from side to side.
void OrientCamera(RayTable* table, Fixed clock);

// Advances the camera along (1, 0.6, 0) at 7 cells per second and copies its position into
// the table. The time counts in whole milliseconds; a gap longer than 32767 ms moves the
// camera as far as 32767 ms would, so a stall never throws it backwards or far away.
void MoveCamera(CameraState* camera, RayTable* table, uint64_t elapsedMicroseconds);
