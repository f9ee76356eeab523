// The steps of one frame that need no threads: demo clock, timeline, camera, light, bands.
#pragma once

#include "core/allocator.h"
#include "render/camera.h"
#include "render/frame_plan.h"
#include "render/ray_caster.h"

// The timeline's state: seconds handed to the frames so far, whether the clock has had its
// first frame, and the scene on show (0, 1 or 2). Process-wide: the demo runs the timeline
// once and never resets them; a program that runs it again (a test, a benchmark) calls
// ResetTimeline first. The clock starts from 0 on its first use and already counts that frame.
extern Fixed demoClock;
extern bool demoClockStarted;
extern int32_t sceneIndex;

// Puts the timeline's state back as a new process starts it.
void ResetTimeline();

constexpr Fixed SCENE_1_START = 15 * FIXED_ONE;
constexpr Fixed SCENE_2_START = 30 * FIXED_ONE;
constexpr Fixed DEMO_END = 50 * FIXED_ONE;
constexpr int32_t SCENE_COUNT = 3;

// An elapsed time as Fixed seconds: whole seconds modulo 65536, the rest rounded down.
Fixed ElapsedSeconds(uint64_t elapsedMicroseconds);

// Adds the elapsed time to the demo clock.
void AdvanceDemoClock(uint64_t elapsedMicroseconds);

// Moves to the next scene once the clock has passed its start, at most one scene per call,
// rebuilding the world's terrain for it. True when the demo is over: on every call once
// the clock has passed 50 s in the last scene.
bool AdvanceTimeline(VoxelWorld* world, Allocator* allocator);

// Turns the light around the vertical axis with the clock, always pointing downward.
void AnimateLight(VoxelWorld* world, Fixed clock);

// Everything a frame changes before its rays are cast: clock, timeline, camera rotation,
// light, camera position. True when the timeline asks to quit.
bool PrepareFrame(VoxelWorld* world, RayTable* rayTable, CameraState* camera, Allocator* allocator,
                  uint64_t elapsedMicroseconds);

// The frame's BAND_COUNT band jobs, each band's rows as BandRows cuts them. All draw with the
// fastest row renderer for this processor.
void FillBandJobs(BandJob* bands, VoxelWorld* world, RayTable* rayTable, uint64_t width, uint64_t height,
                  uint64_t rowStride, uint8_t* pixels);
