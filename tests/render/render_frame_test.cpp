// Threads change nothing: RenderFrame on the job system gives the offline frame tool's frames.
#include "render/renderer.h"

#include "present/frame_surface.h"
#include "present/surface_pools.h"
#include "render/camera.h"
#include "render/frame_steps.h"
#include "tools/sha256.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Replays a list of elapsed times through the threaded renderer and compares each frame with a
// recorded line of text. A line holds the clock, scene, camera position and hashes of the internal
// and output images, so a single differing pixel byte shows up. The two input files match line by
// line. The surface pool must exist before the surface is made, and the timeline must be reset
// before the first frame.
std::vector<std::string> ReadLines(const char* path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The tool's line for one frame, from the renderer's state after it.
std::string FrameLine(uint64_t frame, const Renderer& renderer, const FrameSurface* surface)
{
    char internal[SHA256_HEX_SIZE];
    char output[SHA256_HEX_SIZE];
    Sha256Hex(renderer.frameBuffer, FRAME_BUFFER_SIZE, internal);
    Sha256Hex(surface->image.pixels, surface->image.stride * surface->image.height, output);
    const Vec3& cam = renderer.cameraState->position;
    // The longest line fits: 45 fixed characters, 20 for the frame, 55 for five signed numbers and
    // 128 hash digits make 248, plus the terminator.
    char line[256];
    std::snprintf(line, sizeof line, "frame %" PRIu64 " clock %" PRId32 " scene %" PRId32 " cam %" PRId32 ",%" PRId32 ",%" PRId32
                  " internal %s output %s",
                  frame, demoClock, sceneIndex, cam.x, cam.y, cam.z, internal, output);
    return line;
}

TEST(RenderFrame, MatchesTheOfflineFramesOnEightThreads)
{
    std::vector<std::string> elapsed = ReadLines(HOLBRIX_THREADED_FRAMES_US);
    std::vector<std::string> expected = ReadLines(HOLBRIX_THREADED_FRAMES_EXPECTED);
    ASSERT_FALSE(elapsed.empty());
    // The loop indexes both lists with the same counter, so unequal lengths have to stop the test
    // here.
    ASSERT_EQ(elapsed.size(), expected.size());

    ASSERT_TRUE(CreateSurfacePool());
    FrameSurface* surface = nullptr;
    const ImageDesc desc = {1920, 1080, 7680, nullptr, PIXEL_FORMAT_32BPP};
    ASSERT_EQ(CreateFrameSurface(desc, &surface), RESULT_OK);
    ResetTimeline();
    {
        // The inner block destroys the renderer before the surface and its pool are released.
        CameraState camera = {};
        Renderer renderer;
        ASSERT_EQ(InitRenderer(&renderer, &camera), RESULT_OK);
        for (uint64_t k = 0; k < elapsed.size(); ++k) {
            RenderFrame(&renderer, surface, std::stoull(elapsed[k]));
            EXPECT_EQ(FrameLine(k + 1, renderer, surface), expected[k]);
        }
    }
    DeleteFrameSurface(surface);
    DestroySurfacePool();
    // The last frames were past 50 s: the timeline asked to quit.
    MSG message;
    // PM_REMOVE also takes the quit message off this thread's queue, so a later test does not meet
    // it.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
