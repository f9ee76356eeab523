// Worker threads: CreateWorker failing at each step, stopping an idle worker, and ThreadStart's naming.
#include "jobs/worker.h"

#include "core/heap_allocator.h"
#include "tests/jobs/kernel_stand_ins.h"
#include "tests/jobs/thread_description.h"

#include <gtest/gtest.h>

#include <string>

struct CreateFault {
    const char* step;
    FaultPlan events, threads, heap;
    ResultCode expected;
};

static const CreateFault CREATE_FAULTS[] = {
    {"wake event, out of handles", {0, ERROR_TOO_MANY_OPEN_FILES}, {}, {}, RESULT_EXHAUSTED},
    {"wake event, other error", {0, ERROR_ACCESS_DENIED}, {}, {}, RESULT_PLATFORM_FAILURE},
    {"start block", {}, {}, {0, 0}, RESULT_EXHAUSTED},
    {"thread, out of handles", {}, {0, ERROR_TOO_MANY_OPEN_FILES}, {}, RESULT_EXHAUSTED},
    {"thread, other error", {}, {0, ERROR_NOT_ENOUGH_MEMORY}, {}, RESULT_PLATFORM_FAILURE},
};

TEST(CreateWorker, FailureLeavesNoEventNoThreadAndNoBlock)
{
    for (const CreateFault& fault : CREATE_FAULTS) {
        SCOPED_TRACE(fault.step);
        Worker worker = {nullptr, nullptr, nullptr, false};
        KernelStandIns standIns;
        standIns.record.events = fault.events;
        standIns.record.threads = fault.threads;
        standIns.record.heap = fault.heap;
        ResultCode result = CreateWorker(&worker);
        standIns.Restore();

        const KernelRecord& record = standIns.record;
        EXPECT_EQ(result, fault.expected);
        EXPECT_FALSE(worker.running);
        EXPECT_EQ(worker.wakeEvent, nullptr);
        EXPECT_EQ(worker.thread, nullptr);
        EXPECT_TRUE(record.threadCopies.empty());
        EXPECT_TRUE(record.openHandles.empty());
        EXPECT_TRUE(record.heapBlocks.empty());
    }
}

TEST(CreateWorker, IdleWorkerStopsWithExitCodeZero)
{
    Worker worker = {nullptr, nullptr, nullptr, false};
    KernelStandIns standIns;
    ASSERT_EQ(CreateWorker(&worker), RESULT_OK);
    EXPECT_TRUE(worker.running);
    StopWorker(&worker);
    bool exited = standIns.AllThreadsExited();
    standIns.Restore();

    const KernelRecord& record = standIns.record;
    EXPECT_FALSE(worker.running);
    EXPECT_TRUE(exited);
    EXPECT_TRUE(record.openHandles.empty()); // thread and wake event
    ASSERT_EQ(record.threadCopies.size(), 1u);
    DWORD code = 1;
    GetExitCodeThread(record.threadCopies[0], &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(record.stackSizes[0], 4096u);
    EXPECT_EQ(record.creationFlags[0], 0u);

    // One block holds the start block and "worker" with its terminator (the heap asks for
    // alignment + 8 bytes more), and the new thread gives it back.
    ASSERT_EQ(record.heapSizes.size(), 1u);
    EXPECT_EQ(record.heapSizes[0], sizeof(ThreadStartBlock) + 7 + 8 + 8);
    EXPECT_TRUE(record.heapBlocks.empty());
    ASSERT_EQ(record.freeingThreads.size(), 1u);
    EXPECT_EQ(record.freeingThreads[0], GetThreadId(record.threadCopies[0]));
}

// What the thread body saw, and what it returns as the exit code.
struct ThreadBody {
    std::wstring description;
    uint8_t result;
    bool ran;
};

static uint8_t RecordDescription(void* argument)
{
    ThreadBody* body = static_cast<ThreadBody*>(argument);
    body->description = DescriptionOf(GetCurrentThread());
    body->ran = true;
    return body->result;
}

// Runs ThreadStart on a new thread with a start block for `name` and returns its exit code.
static DWORD RunThreadStart(const std::string& name, ThreadBody* body)
{
    AllocationPart parts[2] = {{sizeof(ThreadStartBlock), 8, nullptr}, {name.size() + 1, 1, nullptr}};
    ThreadStartBlock* start = static_cast<ThreadStartBlock*>(AllocateParts(&DefaultAllocator, parts, 2));
    if (!start) {
        return 0xDEAD;
    }
    CopyBytes(parts[1].address, name.c_str(), name.size() + 1);
    *start = {RecordDescription, body, static_cast<char*>(parts[1].address), name.size()};
    HANDLE thread = CreateThread(nullptr, 4096, ThreadStart, start, 0, nullptr);
    DWORD code = 0xDEAD;
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
    }
    return code;
}

TEST(ThreadStart, NamesTheThreadFreesTheBlockAndExitsWithTheResult)
{
    const std::wstring available = DescriptionOf(GetCurrentThread());
    struct Case { std::string name; std::wstring description; size_t heapCalls; };
    const Case cases[] = {
        {"worker", L"worker", 1},
        {"na\xC3\xAFve \xE2\x82\xAC", L"na\x00EFve \x20AC", 1},
        {std::string(700, 'w'), std::wstring(700, L'w'), 2}, // beyond the stack buffer: an arena block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        KernelStandIns standIns;
        ThreadBody body = {L"", 200, false};
        DWORD code = RunThreadStart(c.name, &body);
        standIns.Restore();
        EXPECT_TRUE(body.ran);
        EXPECT_EQ(code, 200u); // the 8-bit result, zero-extended
        EXPECT_EQ(standIns.record.heapSizes.size(), c.heapCalls); // the start block, and any arena block
        EXPECT_TRUE(standIns.record.heapBlocks.empty());
        EXPECT_EQ(standIns.record.lookupCalls, 1);
        if (available != L"(unavailable)") {
            EXPECT_TRUE(body.description == c.description);
        }
    }
}

TEST(ThreadStart, WithoutSetThreadDescriptionTheThreadRunsUnnamed)
{
    for (bool hideModule : {false, true}) {
        SCOPED_TRACE(hideModule ? "no module handle" : "no SetThreadDescription");
        KernelStandIns standIns;
        standIns.record.hideModule = hideModule;
        standIns.record.hideThreadDescription = true;
        ThreadBody body = {L"", 7, false};
        DWORD code = RunThreadStart("worker", &body);
        standIns.Restore();
        EXPECT_TRUE(body.ran);
        EXPECT_EQ(code, 7u);
        EXPECT_TRUE(standIns.record.heapBlocks.empty());
        EXPECT_EQ(standIns.record.lookupCalls, hideModule ? 0 : 1);
        EXPECT_TRUE(body.description == L"" || body.description == L"(unavailable)");
    }
}
