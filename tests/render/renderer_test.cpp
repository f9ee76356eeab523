// The renderer's lifecycle: everything built is released, whichever step of start-up fails.
#include "render/renderer.h"

#include "core/heap_allocator.h"
#include "jobs/job_system.h"
#include "render/camera.h"
#include "render/height_field.h"
#include "tests/support/platform_stand_ins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Forwards to the default allocator and notes the size of every Free.
class FreeRecorder final : public Allocator {
public:
    std::vector<uint64_t> freedSizes;
    void* Allocate(uint64_t size, uint64_t alignment, uint8_t** end) override
    {
        return DefaultAllocator.Allocate(size, alignment, end);
    }
    void Free(void* pointer, uint64_t size) override
    {
        freedSizes.push_back(size);
        DefaultAllocator.Free(pointer, size);
    }
};

void ExpectNothingLeft(PlatformStandIns& platform, const char* what)
{
    platform.Restore();
    EXPECT_TRUE(NothingHeld(platform.ledger)) << what;
    EXPECT_TRUE(platform.AllThreadsExited()) << what << ": a worker thread is still running";
}

TEST(Renderer, BuildsEverythingAndGivesItBack)
{
    CameraState camera = {};
    FreeRecorder recorder;
    PlatformStandIns platform;
    {
        Renderer renderer;
        ASSERT_EQ(InitRenderer(&renderer, &camera), RESULT_OK);
        EXPECT_EQ(platform.calls.calls[CALL_CREATE_THREAD], 7);
        EXPECT_EQ(renderer.cameraState, &camera);
        EXPECT_NE(renderer.frameBuffer, nullptr);
        // From here on every block goes back through the recorder, with its size.
        renderer.allocator = &recorder;
    }
    // Ray table (record and directions), frame buffer, upsample entries and record, world,
    // then the job system's own record.
    ASSERT_GE(recorder.freedSizes.size(), 6u);
    EXPECT_EQ(recorder.freedSizes[1], FRAME_BUFFER_SIZE);
    EXPECT_EQ(recorder.freedSizes[2], 1920u * 1080 * 32);
    EXPECT_GE(recorder.freedSizes[0], 1024u * 576 * 12);
    ExpectNothingLeft(platform, "after a full start");
}

struct Failure {
    PlatformCall call;
    const char* what;
    int calls; // how many calls of that kind a start makes
    DWORD error;
};

TEST(Renderer, EveryFailedStartIsUndoneByTheDestructor)
{
    const Failure failures[] = {
        {CALL_CREATE_EVENT, "CreateEventW", 8, ERROR_NOT_ENOUGH_MEMORY},
        {CALL_CREATE_EVENT, "CreateEventW, too many handles", 8, ERROR_TOO_MANY_OPEN_FILES},
        {CALL_CREATE_THREAD, "CreateThread", 7, ERROR_NOT_ENOUGH_MEMORY},
        {CALL_INITIALIZE_LOCK, "InitializeCriticalSectionAndSpinCount", 1, ERROR_INVALID_PARAMETER},
    };
    CameraState camera = {};
    for (const Failure& failure : failures) {
        for (int call = 0; call < failure.calls; ++call) {
            PlatformStandIns platform;
            platform.calls.plans.push_back({failure.call, call, failure.error});
            {
                Renderer renderer;
                ResultCode result = InitRenderer(&renderer, &camera);
                EXPECT_NE(result, RESULT_OK) << failure.what << " " << call;
                EXPECT_EQ(renderer.jobSystem, nullptr) << failure.what << " " << call;
                EXPECT_EQ(renderer.world, nullptr);
                if (failure.error == ERROR_TOO_MANY_OPEN_FILES) {
                    EXPECT_EQ(result, RESULT_EXHAUSTED);
                }
            }
            EXPECT_EQ(platform.calls.failures, 1) << failure.what << " " << call;
            ExpectNothingLeft(platform, failure.what);
        }
    }
}

TEST(Renderer, EveryRefusedAllocationIsUndoneByTheDestructor)
{
    CameraState camera = {};
    std::vector<SIZE_T> sizes;
    {
        PlatformStandIns platform;
        Renderer renderer;
        ASSERT_EQ(InitRenderer(&renderer, &camera), RESULT_OK);
        platform.Restore();
        sizes = platform.ledger.heapRequests;
    }
    ASSERT_GT(sizes.size(), 6u);
    for (int refused = 0; refused < static_cast<int>(sizes.size()); ++refused) {
        PlatformStandIns platform;
        platform.calls.plans.push_back({CALL_HEAP_ALLOC, refused});
        ResultCode result;
        {
            Renderer renderer;
            result = InitRenderer(&renderer, &camera);
        }
        // The terrain's scratch height field is the one block whose refusal still starts:
        // the world is left empty. Every other refusal fails the start with 1 or 2.
        bool heightField = sizes[refused] == HeapRequestSize(sizeof(HeightField), 4);
        if (heightField) {
            EXPECT_EQ(result, RESULT_OK);
        } else {
            EXPECT_TRUE(result == RESULT_OUT_OF_MEMORY || result == RESULT_EXHAUSTED)
                << "allocation " << refused << " of " << sizes[refused] << " bytes: " << result;
        }
        ExpectNothingLeft(platform, ("refused allocation " + std::to_string(refused)).c_str());
    }
}

} // namespace
