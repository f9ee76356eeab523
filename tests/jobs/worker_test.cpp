// Worker threads: CreateWorker failing at each step, stopping an idle worker, and ThreadStart's naming.
#include "jobs/worker.h"

#include "core/heap_allocator.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/thread_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Follows a worker from failed creation to a clean stop, then runs the thread entry point by
// itself. The table below makes one platform call fail per row, and the first test checks the
// result code and that nothing is left behind. The second starts and stops a healthy worker and
// inspects its thread and heap block. The ThreadStart tests go through RunThreadStart, which
// builds the start block by hand and uses RecordDescription as the body. Ledger contents are read
// after Restore.
struct CreateFault {
    const char* step;
    PlannedFailure plan;
    ResultCode expected;
};

// The same failing call appears with two errors because the error picks the result: too many open
// files means exhausted, while other errors, even ERROR_NOT_ENOUGH_MEMORY from the thread call,
// mean platform failure. The heap row names no error, as HeapAlloc does not set one.
static const CreateFault CREATE_FAULTS[] = {
    {"wake event, out of handles", {CALL_CREATE_EVENT, 0, ERROR_TOO_MANY_OPEN_FILES}, RESULT_EXHAUSTED},
    {"wake event, other error", {CALL_CREATE_EVENT, 0, ERROR_ACCESS_DENIED}, RESULT_PLATFORM_FAILURE},
    {"start block", {CALL_HEAP_ALLOC, 0}, RESULT_EXHAUSTED},
    {"thread, out of handles", {CALL_CREATE_THREAD, 0, ERROR_TOO_MANY_OPEN_FILES}, RESULT_EXHAUSTED},
    {"thread, other error", {CALL_CREATE_THREAD, 0, ERROR_NOT_ENOUGH_MEMORY}, RESULT_PLATFORM_FAILURE},
};

TEST(CreateWorker, FailureLeavesNoEventNoThreadAndNoBlock)
{
    for (const CreateFault& fault : CREATE_FAULTS) {
        SCOPED_TRACE(fault.step);
        Worker worker = {nullptr, nullptr, nullptr, false};
        PlatformStandIns standIns;
        standIns.calls.plans.push_back(fault.plan);
        ResultCode result = CreateWorker(&worker);
        standIns.Restore();

        const PlatformLedger& ledger = standIns.ledger;
        EXPECT_EQ(result, fault.expected);
        // Shows that the planned step was reached and failed exactly once.
        EXPECT_EQ(standIns.calls.failures, 1);
        EXPECT_FALSE(worker.running);
        EXPECT_EQ(worker.wakeEvent, nullptr);
        EXPECT_EQ(worker.thread, nullptr);
        EXPECT_TRUE(ledger.threadCopies.empty());
        EXPECT_TRUE(NothingHeld(ledger));
        EXPECT_TRUE(ReleasedInReverseOrder(ledger));
    }
}

TEST(CreateWorker, IdleWorkerStopsWithExitCodeZero)
{
    Worker worker = {nullptr, nullptr, nullptr, false};
    PlatformStandIns standIns;
    ASSERT_EQ(CreateWorker(&worker), RESULT_OK);
    EXPECT_TRUE(worker.running);
    StopWorker(&worker);
    // Taken straight after StopWorker, which must therefore have waited for the thread; otherwise
    // it could still be running here.
    bool exited = standIns.AllThreadsExited();
    standIns.Restore();

    const PlatformLedger& ledger = standIns.ledger;
    EXPECT_FALSE(worker.running);
    EXPECT_TRUE(exited);
    EXPECT_TRUE(NothingHeld(ledger)); // thread, wake event and start block
    EXPECT_TRUE(ReleasedInReverseOrder(ledger)); // the thread, then the event made before it
    ASSERT_EQ(ledger.threadCopies.size(), 1u);
    // Starts at 1 so that a failed query cannot pass for exit code 0.
    DWORD code = 1;
    GetExitCodeThread(ledger.threadCopies[0], &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ledger.stackSizes[0], 4096u);
    EXPECT_EQ(ledger.creationFlags[0], 0u);

    // One block, at alignment 8, holds the start block and "worker" with its terminator, and
    // the new thread gives it back.
    ASSERT_EQ(ledger.heapRequests.size(), 1u);
    // The 7 is the six letters of "worker" plus the terminator.
    EXPECT_EQ(ledger.heapRequests[0], HeapRequestSize(sizeof(ThreadStartBlock) + 7, 8));
    ASSERT_EQ(ledger.freeingThreads.size(), 1u);
    EXPECT_EQ(ledger.freeingThreads[0], GetThreadId(ledger.threadCopies[0]));
}

// What the thread body saw, and what it returns as the exit code.
struct ThreadBody {
    std::wstring description;
    uint8_t result;
    bool ran;
};

// Runs on the new thread, so GetCurrentThread means that thread. The fields need no lock, because
// RunThreadStart waits for the thread before its caller reads them.
static uint8_t RecordDescription(void* argument)
{
    ThreadBody* body = static_cast<ThreadBody*>(argument);
    body->description = DescriptionOf(GetCurrentThread());
    body->ran = true;
    return body->result;
}

constexpr DWORD THREAD_END_LIMIT_MS = 5000;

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
        // A thread start that never returns fails the test here, not at ctest's timeout.
        if (WaitForSingleObject(thread, THREAD_END_LIMIT_MS) == WAIT_OBJECT_0) {
            GetExitCodeThread(thread, &code);
        } else {
            ADD_FAILURE() << "the thread of '" << name.substr(0, 20) << "' did not end within "
                          << THREAD_END_LIMIT_MS / 1000 << " s";
        }
        CloseHandle(thread);
    }
    return code;
}

TEST(ThreadStart, NamesTheThreadFreesTheBlockAndExitsWithTheResult)
{
    // Probes whether descriptions can be read on this system; if not, the comparison below is
    // skipped.
    const std::wstring available = DescriptionOf(GetCurrentThread());
    struct Case { std::string name; std::wstring description; size_t heapCalls; };
    // The second name is 10 bytes of UTF-8 but 7 UTF-16 units, so mixing up the two lengths would
    // show.
    const Case cases[] = {
        {"worker", L"worker", 1},
        {"na\xC3\xAFve \xE2\x82\xAC", L"na\x00EFve \x20AC", 1},
        {std::string(700, 'w'), std::wstring(700, L'w'), 2}, // beyond the stack buffer: an arena block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        PlatformStandIns standIns;
        // 200 has its top bit set, so sign extension would give 0xFFFFFFC8 instead.
        ThreadBody body = {L"", 200, false};
        DWORD code = RunThreadStart(c.name, &body);
        standIns.Restore();
        EXPECT_TRUE(body.ran);
        EXPECT_EQ(code, 200u); // the 8-bit result, zero-extended
        EXPECT_EQ(standIns.ledger.heapRequests.size(), c.heapCalls); // the start block, and any arena block
        EXPECT_TRUE(NothingHeld(standIns.ledger));
        EXPECT_EQ(standIns.ledger.threadDescriptionLookups, 1);
        if (available != L"(unavailable)") {
            EXPECT_TRUE(body.description == c.description);
        }
    }
}

TEST(ThreadStart, WithoutSetThreadDescriptionTheThreadRunsUnnamed)
{
    for (bool hideModule : {false, true}) {
        SCOPED_TRACE(hideModule ? "no module handle" : "no SetThreadDescription");
        // The new thread's first lookup fails: ThreadStart's, before the body's own.
        PlatformStandIns standIns;
        standIns.calls.everyThread = true;
        standIns.calls.plans.push_back({hideModule ? CALL_GET_MODULE_HANDLE : CALL_GET_PROC_ADDRESS, 0});
        ThreadBody body = {L"", 7, false};
        DWORD code = RunThreadStart("worker", &body);
        standIns.Restore();
        EXPECT_TRUE(body.ran);
        EXPECT_EQ(code, 7u);
        EXPECT_EQ(standIns.calls.failures, 1);
        EXPECT_TRUE(NothingHeld(standIns.ledger));
        // Without a module handle there is nothing to look the function up in, so the count stays
        // 0.
        EXPECT_EQ(standIns.ledger.threadDescriptionLookups, hideModule ? 0 : 1);
        // An unnamed thread reads as empty, or as unavailable where descriptions cannot be read.
        EXPECT_TRUE(body.description == L"" || body.description == L"(unavailable)");
    }
}
