// JobSystem: the batch protocol with and without workers, a stress run, and Start failing at each step.
#include "jobs/job_system.h"
#include "jobs/worker.h"
#include "tests/support/import_slot.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/thread_description.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

// A lost wake-up or a miscounted batch shows as a RunBatch or Stop that never returns. Each
// of them runs watched: a wait that outlives WAIT_LIMIT_MS ends the process, saying which test
// waited for what, in seconds rather than at the test runner's timeout.
constexpr DWORD WAIT_LIMIT_MS = 5000;

class WaitWatch {
public:
    WaitWatch()
    {
        InitializeCriticalSection(&lock);
        finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~WaitWatch()
    {
        SetEvent(finished);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(finished);
        DeleteCriticalSection(&lock);
    }
    WaitWatch(const WaitWatch&) = delete;
    WaitWatch& operator=(const WaitWatch&) = delete;

    // Runs `wait`, which should return within WAIT_LIMIT_MS; `what` says what it waits for.
    template <typename Wait>
    void Watched(const std::string& what, Wait wait)
    {
        EnterCriticalSection(&lock);
        waitingFor = what;
        waitStarted = GetTickCount64();
        LeaveCriticalSection(&lock);
        wait();
        EnterCriticalSection(&lock);
        waitingFor.clear();
        LeaveCriticalSection(&lock);
    }

private:
    static DWORD WINAPI Watch(void* argument)
    {
        WaitWatch* self = static_cast<WaitWatch*>(argument);
        while (WaitForSingleObject(self->finished, 100) == WAIT_TIMEOUT) {
            EnterCriticalSection(&self->lock);
            bool overdue = !self->waitingFor.empty() && GetTickCount64() - self->waitStarted > WAIT_LIMIT_MS;
            if (overdue) {
                std::fprintf(stderr, "%s: still waiting after %lu ms\n", self->waitingFor.c_str(), WAIT_LIMIT_MS);
                std::fflush(stderr);
                ExitProcess(3);
            }
            LeaveCriticalSection(&self->lock);
        }
        return 0;
    }

    CRITICAL_SECTION lock;
    std::string waitingFor; // empty between waits
    ULONGLONG waitStarted = 0;
    HANDLE finished;
    HANDLE thread;
};

// A job system record from a recording allocator, created but not started.
struct JobSystemTest : testing::Test {
    RecordingAllocator allocator;
    JobSystem* system = nullptr;
    WaitWatch watch;

    void SetUp() override
    {
        system = static_cast<JobSystem*>(allocator.Allocate(sizeof(JobSystem), 8, nullptr));
        CreateJobSystem(system, &allocator);
    }
    void TearDown() override
    {
        if (system->lock) { // a test that stopped early: end its threads
            StopWatched();
        }
        DestroyJobSystem(&allocator, system);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }

    static std::string TestName()
    {
        return testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // RunBatch, which returns once every participant has counted itself out of the batch.
    void Batch(const Job* batch, uint64_t count)
    {
        watch.Watched(TestName() + ": RunBatch of " + std::to_string(count) +
                          " jobs, for its jobs to run and every participant to count itself out",
                      [&] { RunBatch(system, batch, count); });
    }

    // Stop, which returns once every worker has woken, exited and been closed.
    void StopWatched()
    {
        watch.Watched(TestName() + ": Stop, for every worker to exit", [&] { Stop(system); });
    }

    // Between batches: empty stack, no participant left, completion event not signalled.
    void ExpectIdle()
    {
        EXPECT_EQ(ElementCount(system->jobs), 0u);
        EXPECT_EQ(system->outstanding, 0);
        EXPECT_EQ(WaitForSingleObject(system->allDone, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
};

// What one run of a job saw.
struct JobRun {
    std::vector<int>* order;
    int index;
};

static void RecordOrder(void* argument)
{
    JobRun* run = static_cast<JobRun*>(argument);
    run->order->push_back(run->index);
}

TEST_F(JobSystemTest, CreateSetsAllocatorsAndNothingElse)
{
    EXPECT_EQ(system->lock, nullptr);
    EXPECT_EQ(system->allDone, nullptr);
    EXPECT_EQ(system->outstanding, 0);
    EXPECT_EQ(system->jobs.allocator, &allocator);
    EXPECT_EQ(system->jobs.begin, nullptr);
    EXPECT_EQ(system->workers.allocator, &allocator);
    EXPECT_EQ(system->workers.begin, nullptr);
    EXPECT_EQ(system->workerAllocator, &allocator);
    EXPECT_EQ(allocator.calls.size(), 1u); // the record itself
}

TEST_F(JobSystemTest, WithoutWorkersJobsRunLastInFirstOutOnTheCaller)
{
    ASSERT_EQ(Start(system, 0), RESULT_OK);
    EXPECT_NE(system->lock, nullptr);
    EXPECT_NE(system->allDone, nullptr);
    EXPECT_EQ(Capacity(system->jobs), JOB_STACK_CAPACITY);
    EXPECT_EQ(allocator.calls[1].size, 4096u); // the job stack, exactly 256 jobs
    EXPECT_EQ(allocator.calls[1].alignment, 8u);
    ExpectIdle();

    std::vector<int> order;
    JobRun runs[32];
    Job batch[32];
    std::vector<int> expected;
    for (int i = 0; i < 32; ++i) {
        runs[i] = {&order, i};
        batch[i] = {&runs[i], RecordOrder};
        expected.push_back(31 - i);
    }
    for (int round = 0; round < 2; ++round) {
        order.clear();
        Batch(batch, 32);
        EXPECT_EQ(order, expected) << "round " << round;
        ExpectIdle();
    }
    Batch(nullptr, 0);
    ExpectIdle();

    size_t callsBefore = allocator.calls.size();
    StopWatched();
    EXPECT_EQ(system->lock, nullptr);
    EXPECT_EQ(system->allDone, nullptr);
    EXPECT_EQ(allocator.calls.size(), callsBefore);
}

TEST_F(JobSystemTest, StartReservesWorkersAndJobsThenMakesWorkers)
{
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    // The record, the worker list (8 pointers), the stack (256 jobs), each vector giving
    // back its null storage, then seven workers.
    ASSERT_EQ(allocator.calls.size(), 1u + 2 + 2 + 7);
    EXPECT_EQ(allocator.calls[1].size, 64u);
    EXPECT_TRUE(allocator.calls[2].isFree);
    EXPECT_EQ(allocator.calls[3].size, 4096u);
    EXPECT_TRUE(allocator.calls[4].isFree);
    for (size_t i = 5; i < allocator.calls.size(); ++i) {
        EXPECT_EQ(allocator.calls[i].size, sizeof(Worker));
        EXPECT_EQ(allocator.calls[i].alignment, 8u);
    }
    EXPECT_EQ(Capacity(system->workers), 8u);
    EXPECT_EQ(Capacity(system->jobs), 256u);
    ASSERT_EQ(ElementCount(system->workers), 7u);
    for (uint64_t i = 0; i < 7; ++i) {
        Worker* worker = system->workers.begin[i];
        EXPECT_EQ(worker, allocator.calls[5 + i].pointer) << "workers in creation order";
        EXPECT_EQ(worker->jobSystem, system);
        EXPECT_TRUE(worker->running);
        EXPECT_NE(worker->thread, nullptr);
        EXPECT_NE(worker->wakeEvent, nullptr);
    }
    StopWatched();
    EXPECT_EQ(ElementCount(system->workers), 0u);
    EXPECT_EQ(allocator.liveBlocks, 3); // the record and the two vectors' storage
}

TEST_F(JobSystemTest, EmptyBatchesStillCountEveryWorkerOut)
{
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    for (int round = 0; round < 200; ++round) {
        Batch(nullptr, 0);
        ASSERT_EQ(system->outstanding, 0);
    }
    ExpectIdle();
    StopWatched();
}

// Eight jobs that each wait until all eight are running: possible only when the seven
// workers and the caller each hold one at the same time.
struct Rendezvous {
    volatile LONG arrived;
    DWORD threads[8];
    bool complete[8];
};

struct RendezvousJob {
    Rendezvous* rendezvous;
    int index;
};

static void MeetTheOthers(void* argument)
{
    RendezvousJob* job = static_cast<RendezvousJob*>(argument);
    Rendezvous* rendezvous = job->rendezvous;
    rendezvous->threads[job->index] = GetCurrentThreadId();
    InterlockedIncrement(&rendezvous->arrived);
    ULONGLONG deadline = GetTickCount64() + 10000;
    while (rendezvous->arrived < 8 && GetTickCount64() < deadline) {
        YieldProcessor();
    }
    rendezvous->complete[job->index] = rendezvous->arrived >= 8;
}

TEST_F(JobSystemTest, SevenWorkersAndTheCallerRunJobsTogether)
{
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    Rendezvous rendezvous = {};
    RendezvousJob jobs[8];
    Job batch[8];
    for (int i = 0; i < 8; ++i) {
        jobs[i] = {&rendezvous, i};
        batch[i] = {&jobs[i], MeetTheOthers};
    }
    Batch(batch, 8);
    std::set<DWORD> threads(rendezvous.threads, rendezvous.threads + 8);
    EXPECT_EQ(threads.size(), 8u);
    EXPECT_EQ(threads.count(GetCurrentThreadId()), 1u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(rendezvous.complete[i]) << "job " << i;
    }
    ExpectIdle();
    StopWatched();
}

// Each job counts its runs; some spin first, so that a batch that returned before its
// last job finished would be seen.
struct CountedJob {
    volatile LONG runs;
    int spin;
};

static void CountRun(void* argument)
{
    CountedJob* job = static_cast<CountedJob*>(argument);
    for (int i = 0; i < job->spin; ++i) {
        YieldProcessor();
    }
    InterlockedIncrement(&job->runs);
}

TEST_F(JobSystemTest, ThousandsOfBatchesRunEveryJobExactlyOnce)
{
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    const int BATCHES = 6000;
    const uint64_t MOST_JOBS = 300; // above the reserved 256: the stack grows once
    std::vector<CountedJob> counted(MOST_JOBS);
    std::vector<Job> batch(MOST_JOBS);
    uint64_t failures = 0;
    for (int round = 0; round < BATCHES && failures == 0; ++round) {
        uint64_t count = round == BATCHES / 2 ? MOST_JOBS : static_cast<uint64_t>(round % 41);
        for (uint64_t i = 0; i < count; ++i) {
            counted[i] = {0, (round + static_cast<int>(i)) % 7 == 0 ? 500 : 0};
            batch[i] = {&counted[i], CountRun};
        }
        Batch(batch.data(), count);
        for (uint64_t i = 0; i < count; ++i) {
            if (counted[i].runs != 1) {
                ADD_FAILURE() << "round " << round << " job " << i << " ran " << counted[i].runs << " times";
                ++failures;
            }
        }
        if (system->outstanding != 0 || ElementCount(system->jobs) != 0) {
            ADD_FAILURE() << "round " << round << " left the system busy";
            ++failures;
        }
    }
    EXPECT_EQ(Capacity(system->jobs), 512u);
    ExpectIdle();
    StopWatched();
}

// ResetEvent slowed down on the worker threads. A worker that resets its wake event at the
// wrong moment, after counting itself out, would then miss the next batch's SetEvent.
static ImportSlot* resetEvent;
static DWORD mainThreadId;

static BOOL WINAPI SlowResetEvent(HANDLE event)
{
    if (GetCurrentThreadId() != mainThreadId) {
        LARGE_INTEGER frequency, start, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        do {
            YieldProcessor();
            QueryPerformanceCounter(&now);
        } while ((now.QuadPart - start.QuadPart) * 10000 < frequency.QuadPart * 2); // 200 us
    }
    return resetEvent->Real<decltype(&::ResetEvent)>()(event);
}

TEST_F(JobSystemTest, SlowWakeUpsLoseNoBatch)
{
    mainThreadId = GetCurrentThreadId();
    ImportSlot slowResetEvent(&__imp_ResetEvent, &SlowResetEvent);
    resetEvent = &slowResetEvent;
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    CountedJob counted[8];
    Job batch[8];
    uint64_t failures = 0;
    for (int round = 0; round < 500 && failures == 0; ++round) {
        uint64_t count = static_cast<uint64_t>(round % 9);
        for (uint64_t i = 0; i < count; ++i) {
            counted[i] = {0, 0};
            batch[i] = {&counted[i], CountRun};
        }
        Batch(batch, count);
        for (uint64_t i = 0; i < count; ++i) {
            if (counted[i].runs != 1) {
                ADD_FAILURE() << "round " << round << " job " << i << " ran " << counted[i].runs << " times";
                ++failures;
            }
        }
    }
    StopWatched();
}

TEST_F(JobSystemTest, JobThatTheStackCannotTakeIsSkipped)
{
    ASSERT_EQ(Start(system, 2), RESULT_OK);
    std::vector<CountedJob> counted(258);
    std::vector<Job> batch(258);
    for (size_t i = 0; i < batch.size(); ++i) {
        counted[i] = {0, 0};
        batch[i] = {&counted[i], CountRun};
    }
    allocator.failFrom = allocator.allocateCount;
    Batch(batch.data(), batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(counted[i].runs, i < 256 ? 1 : 0) << "job " << i;
    }
    ExpectIdle();
    StopWatched();
}

TEST_F(JobSystemTest, WorkersAreDescribedAsWorker)
{
    if (DescriptionOf(GetCurrentThread()) == L"(unavailable)") {
        GTEST_SKIP() << "this system has no GetThreadDescription";
    }
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    Batch(nullptr, 0); // every worker has passed its start routine
    for (uint64_t i = 0; i < ElementCount(system->workers); ++i) {
        EXPECT_EQ(DescriptionOf(system->workers.begin[i]->thread), L"worker") << "worker " << i;
    }
    StopWatched();
}

TEST_F(JobSystemTest, StopReturnsAfterEveryThreadHasExitedAndReleasedAll)
{
    PlatformStandIns standIns;
    ASSERT_EQ(Start(system, 7), RESULT_OK);
    CountedJob counted[32] = {};
    Job batch[32];
    for (int i = 0; i < 32; ++i) {
        batch[i] = {&counted[i], CountRun};
    }
    Batch(batch, 32);
    StopWatched();
    bool exited = standIns.AllThreadsExited();
    standIns.Restore();

    const PlatformLedger& ledger = standIns.ledger;
    EXPECT_TRUE(exited);
    EXPECT_EQ(standIns.calls.calls[CALL_CREATE_THREAD], 7);
    EXPECT_EQ(standIns.calls.calls[CALL_CREATE_EVENT], 8); // allDone and one wake event per worker
    EXPECT_TRUE(NothingHeld(ledger)); // handles, the lock, its block and every start block
    ASSERT_EQ(ledger.spinCounts.size(), 1u);
    EXPECT_EQ(ledger.spinCounts[0], 256u);
    for (HANDLE copy : ledger.threadCopies) {
        DWORD code = 1;
        GetExitCodeThread(copy, &code);
        EXPECT_EQ(code, 0u);
    }
}

// Start failing at one step: the code it gives and how many workers it had made.
struct StartFault {
    const char* step;
    int refuseAllocation; // index of the recording allocator's Allocate call to refuse
    std::vector<PlannedFailure> plans;
    ResultCode expected;
    int workersMade;
};

// Allocate calls: 0 the record, 1 the worker list, 2 the job stack, 3.. the workers.
// Heap calls: 0 the lock block, 1.. the start blocks. Events: 0 allDone, 1.. wake events.
static const StartFault START_FAULTS[] = {
    {"worker list", 1, {}, RESULT_OUT_OF_MEMORY, 0},
    {"job stack", 2, {}, RESULT_OUT_OF_MEMORY, 0},
    {"allDone, out of handles", -1, {{CALL_CREATE_EVENT, 0, ERROR_TOO_MANY_OPEN_FILES}}, RESULT_EXHAUSTED, 0},
    {"allDone, other error", -1, {{CALL_CREATE_EVENT, 0, ERROR_NOT_ENOUGH_MEMORY}}, RESULT_PLATFORM_FAILURE, 0},
    {"lock block", -1, {{CALL_HEAP_ALLOC, 0}}, RESULT_EXHAUSTED, 0},
    {"lock initialisation", -1, {{CALL_INITIALIZE_LOCK, 0, ERROR_NOT_ENOUGH_MEMORY}}, RESULT_PLATFORM_FAILURE, 0},
    {"fourth worker record", 6, {}, RESULT_OUT_OF_MEMORY, 3},
    {"fourth wake event", -1, {{CALL_CREATE_EVENT, 4, ERROR_ACCESS_DENIED}}, RESULT_PLATFORM_FAILURE, 3},
    {"fourth start block", -1, {{CALL_HEAP_ALLOC, 4}}, RESULT_EXHAUSTED, 3},
    {"fourth thread, out of handles", -1, {{CALL_CREATE_THREAD, 3, ERROR_TOO_MANY_OPEN_FILES}}, RESULT_EXHAUSTED, 3},
    {"fourth thread, other error", -1, {{CALL_CREATE_THREAD, 3, ERROR_NOT_ENOUGH_MEMORY}}, RESULT_PLATFORM_FAILURE,
     3},
};

TEST(JobSystemStart, FailureAtEachStepReleasesEverythingMadeBeforeIt)
{
    for (const StartFault& fault : START_FAULTS) {
        SCOPED_TRACE(fault.step);
        RecordingAllocator allocator;
        allocator.failAt = fault.refuseAllocation;
        JobSystem* system = static_cast<JobSystem*>(allocator.Allocate(sizeof(JobSystem), 8, nullptr));
        ASSERT_NE(system, nullptr);
        CreateJobSystem(system, &allocator);

        PlatformStandIns standIns;
        standIns.calls.plans = fault.plans;
        ResultCode result = Start(system, 7);
        bool exited = standIns.AllThreadsExited();
        standIns.Restore();

        const PlatformLedger& ledger = standIns.ledger;
        EXPECT_EQ(result, fault.expected);
        EXPECT_EQ(standIns.calls.failures, static_cast<int>(fault.plans.size()));
        EXPECT_EQ(static_cast<int>(ledger.threadCopies.size()), fault.workersMade);
        EXPECT_TRUE(exited);
        EXPECT_TRUE(NothingHeld(ledger));
        EXPECT_EQ(system->lock, nullptr);
        EXPECT_EQ(system->allDone, nullptr);
        EXPECT_EQ(ElementCount(system->workers), 0u);
        // Only the record and the reserved storage are left, for DestroyJobSystem.
        DestroyJobSystem(&allocator, system);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}
