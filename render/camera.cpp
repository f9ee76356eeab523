// Turning the camera with the demo clock and moving it at constant speed.
#include "render/camera.h"

#include "core/elapsed_time.h"
#include "render/ray_table.h"

// Computes the camera's rotation and position in 16.16 fixed point and writes them to the ray
// table. OrientCamera derives the rotation from the clock alone, with the right, second and
// forward axes as matrix columns, while MoveCamera adds each frame's step to the position kept in
// CameraState.
void OrientCamera(RayTable* table, Fixed clock)
{
    Fixed swing = FixedSin(FixedMul(clock, 26214)); // sin(0.4 t)
    Vec3 forward = Normalize({3 * FIXED_ONE, swing, -3 * FIXED_ONE});
    // Forward always has an x part, so it is never parallel to the z axis and this product never
    // vanishes.
    Vec3 right = Normalize(Cross(forward, {0, 0, FIXED_ONE}));
    Vec3 second = Normalize(Cross(forward, right));
    table->rotation = {
        right.x, second.x, forward.x,
        right.y, second.y, forward.y,
        right.z, second.z, forward.z,
    };
}

void MoveCamera(CameraState* camera, RayTable* table, uint64_t elapsedMicroseconds)
{
    uint64_t milliseconds = ElapsedMilliseconds(elapsedMicroseconds);
    if (milliseconds > MOVE_CAMERA_MAX_MILLISECONDS) {
        milliseconds = MOVE_CAMERA_MAX_MILLISECONDS;
    }
    // Seconds as a Fixed in millisecond steps: ms as a Fixed divided by 1000.0.
    Fixed millisecondsFixed = static_cast<Fixed>(milliseconds << 16);
    // The shift needs 64 bits. For 16 ms, 1048576 shifted by 16 and divided by 65536000 gives
    // 1048, about 0.016.
    Fixed dt = static_cast<Fixed>((static_cast<int64_t>(millisecondsFixed) << 16) / 65536000);

    // Normalized first, so that 7 is the speed along the path and not per axis.
    Vec3 direction = Normalize({FIXED_ONE, 39321, 0});
    const Fixed speed = 7 * FIXED_ONE;
    Vec3 velocity = {FixedMul(direction.x, speed), FixedMul(direction.y, speed), FixedMul(direction.z, speed)};
    camera->position.x = WrapAdd(camera->position.x, FixedMul(velocity.x, dt));
    camera->position.y = WrapAdd(camera->position.y, FixedMul(velocity.y, dt));
    camera->position.z = WrapAdd(camera->position.z, FixedMul(velocity.z, dt));
    table->position = camera->position;
}
