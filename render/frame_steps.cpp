// Demo clock, timeline, light animation and the band split of a frame.
#include "render/frame_steps.h"

// Keeps the demo's clock and current scene, and derives from them what changes before a frame's
// rays are cast. PrepareFrame runs the steps in order, and FillBandJobs then cuts the frame into
// row ranges. The three variables are shared by every run in the process.
constinit Fixed demoClock = 0;
constinit bool demoClockStarted = false;
constinit int32_t sceneIndex = 0;

void ResetTimeline()
{
    demoClock = 0;
    demoClockStarted = false;
    sceneIndex = 0;
}

Fixed ElapsedSeconds(uint64_t elapsedMicroseconds)
{
    // 1,500,000 us gives 1 second and a fraction of 32768, so the result is 0x18000, or 1.5.
    uint32_t seconds = static_cast<uint32_t>((elapsedMicroseconds / 1000000) & 0xFFFF);
    uint32_t fraction = static_cast<uint32_t>((elapsedMicroseconds % 1000000) * 65536 / 1000000);
    return static_cast<Fixed>(seconds << 16 | fraction);
}

void AdvanceDemoClock(uint64_t elapsedMicroseconds)
{
    if (!demoClockStarted) {
        demoClock = 0;
        demoClockStarted = true;
    }
    demoClock = WrapAdd(demoClock, ElapsedSeconds(elapsedMicroseconds));
}

bool AdvanceTimeline(VoxelWorld* world, Allocator* allocator)
{
    // The else-if chain takes one step per call: a clock that jumps from 10 s to 40 s shows scene
    // 1 for one frame and scene 2 from the next.
    if (sceneIndex == 0 && demoClock > SCENE_1_START) {
        sceneIndex = 1;
        GenerateLayeredTerrain(world, allocator, 2, world->dimLayerColours);
    } else if (sceneIndex == 1 && demoClock > SCENE_2_START) {
        sceneIndex = 2;
        GenerateLayeredTerrain(world, allocator, 4, world->fullLayerColours);
    } else if (sceneIndex == 2 && demoClock > DEMO_END) {
        return true;
    }
    return false;
}

void AnimateLight(VoxelWorld* world, Fixed clock)
{
    Fixed half = clock >> 1;
    // x and y are the sine and cosine of half the clock, so a full turn takes 4 pi, about 12.6
    // seconds.
    Fixed x = FixedSin(half);
    Fixed y = FixedSin(WrapAdd(half, FIXED_HALF_PI));
    // 0.3 sin(0.53 t) - 0.7: between about -1.0 and -0.4, so top faces are always lit.
    Fixed z = WrapSub(FixedMul(FixedSin(FixedMul(clock, 34734)), 19660), 45875);
    world->lightDirection = Normalize({x, y, z});
}

bool PrepareFrame(VoxelWorld* world, RayTable* rayTable, CameraState* camera, Allocator* allocator,
                  uint64_t elapsedMicroseconds)
{
    // The clock moves first because the scene choice, camera rotation and light all read it.
    AdvanceDemoClock(elapsedMicroseconds);
    bool quit = AdvanceTimeline(world, allocator);
    OrientCamera(rayTable, demoClock);
    AnimateLight(world, demoClock);
    MoveCamera(camera, rayTable, elapsedMicroseconds);
    return quit;
}

void FillBandJobs(BandJob* bands, VoxelWorld* world, RayTable* rayTable, uint64_t width, uint64_t height,
                  uint64_t rowStride, uint8_t* pixels)
{
    RowRenderer renderRow = FastestRowRenderer();
    for (uint64_t k = 0; k < BAND_COUNT; ++k) {
        // With 576 rows each band gets 18, so band 1 covers rows 18 to 35.
        RowSpan rows = BandRows(height, k);
        bands[k] = {world, rayTable, width, rows.first, rows.end, rowStride, pixels, renderRow};
    }
}
