// The web module's frame jobs on native threads, with every access to a shared word delayed at random and every wait bounded.
//
// The page's thread (the test's) and 0 to 7 workers (std::thread) take thousands of frames of
// fake work over hundreds of sessions opened and closed, on one FrameJobs as the module keeps
// it. The library is built with HOLBRIX_FRAME_JOBS_PROBE, so that before every access to a
// shared word ProbeSharedWord below may yield, sleep, or hold the thread at that word until
// the interleaving that breaks a fault has come (a worker's look at `frame` held until the
// next frame starts, its `out` held until the page could answer the frame finished), and the
// wait and wake are the test's: a sleep that no wake ends within WAIT_BOUND is a lost wake-up,
// named with its word and its frame.
//
// What must hold: each band part drawn once a frame, each strip finished once and only after
// every part of its bands, the rows handed on in order and only once finished, no worker
// touching a frame's words while no frame is in flight (before a session's first frame, or
// once a frame was answered finished), every frame finished and every worker back from
// ServeFrameJobs soon after its session closes, also when a worker stalls in a band part (as
// a worker the page ends does) and the others wait for that band.
//
// HOLBRIX_FRAME_JOBS_SEED=N repeats the choices of a run (the threads' timing differs).
#include "web/module/frame_jobs.h"
#include "web/module/shared_words.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A sleep on a word longer than this was never going to end: every frame of fake work takes
// well under a millisecond, even under the sanitizers on a loaded machine.
constexpr auto WAIT_BOUND = std::chrono::seconds(3);
// A frame or a close that takes longer has hung (longer than WAIT_BOUND, so that a lost
// wake-up, which holds the frame too, is named first).
constexpr auto HANG_BOUND = std::chrono::seconds(6);

constexpr uint32_t SESSIONS_PER_WORKER_COUNT = 60;
constexpr uint32_t MOST_FRAMES_PER_SESSION = 12;
constexpr uint32_t OUTPUT_ROWS = STRIP_COUNT * STRIP_ROWS;

// The frame jobs, as the module keeps them: one record for every session.
FrameJobs jobs = {};

// What the test knows of the session and the frame in flight, set by the page's thread.
std::atomic<uint32_t> sessionNumber{0};   // the test's count, for the messages
std::atomic<uint32_t> sessionWorkers{0};
std::atomic<bool> sessionOpen{false};     // from OpenFrameJobs to CloseFrameJobs
std::atomic<uint32_t> framesStarted{0};   // in this session
std::atomic<uint32_t> framesFinished{0};  // answered FRAME_FINISHED in this session
std::atomic<uint64_t> pageSteps{0};       // FrameJobsStep calls, ever
std::atomic<uint32_t> rowsHandedOn{0};    // in the frame in flight
std::atomic<uint64_t> allRowsAtStep{0};   // the step that handed on the frame's last rows

// The fake work's record of the frame in flight.
std::atomic<uint32_t> partDraws[BAND_COUNT][BAND_PARTS];
std::atomic<uint32_t> stripFinishes[STRIP_COUNT];

// A stall: one worker held in a band part until the page has closed the session and every
// other worker has returned.
enum StallState : int { STALL_NONE, STALL_ARMED, STALL_HELD, STALL_RELEASED };
std::atomic<int> stallState{STALL_NONE};
std::atomic<int> stalledWorker{-1};

uint64_t runSeed = 0;

thread_local int threadWorker = -1; // the worker's index, or -1 on the page's thread
thread_local uint32_t frameLeft = 0; // the frame this worker last left (touched `out` in)
thread_local uint64_t randomState = 1;

uint64_t NextRandom()
{
    // xorshift64*: the delays' choices, cheap enough for every access.
    randomState ^= randomState >> 12;
    randomState ^= randomState << 25;
    randomState ^= randomState >> 27;
    return randomState * 0x2545F4914F6CDD1Dull;
}

bool OneIn(uint64_t n)
{
    return NextRandom() % n == 0;
}

void SeedThread(uint64_t stream)
{
    randomState = (runSeed ^ (stream * 0x9E3779B97F4A7C15ull)) | 1;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string Where()
{
    return Format("session %u of %u workers%s, frame %u (%u finished)", sessionNumber.load(), sessionWorkers.load(),
                  sessionOpen.load() ? "" : " (closed)", framesStarted.load(), framesFinished.load());
}

// A check that failed, or a thread that will not come back: said with where the run was, and
// the program ends here (the other threads may be stuck, or about to be, in what follows).
[[noreturn]] void Stop(const char* kind, const std::string& text)
{
    fprintf(stderr, "%s: %s (%s; seed %llu)\n", kind, text.c_str(), Where().c_str(),
            static_cast<unsigned long long>(runSeed));
    fflush(stderr);
    std::_Exit(1);
}

[[noreturn]] void Fail(const std::string& text)
{
    Stop("FAIL", text);
}

[[noreturn]] void Hang(const std::string& text)
{
    Stop("HANG", text);
}

// The shared words by name, for the messages.
struct WordRange {
    const char* name;
    size_t offset;
    uint32_t count;
    bool frameWord; // a frame's: a worker may touch it only while a frame is in flight
};

const WordRange WORDS[] = {
    {"session", offsetof(FrameJobs, session), 1, false},
    {"workers", offsetof(FrameJobs, workers), 1, false},
    {"frame", offsetof(FrameJobs, frame), 1, false},
    {"inFlight", offsetof(FrameJobs, inFlight), 1, true},
    {"bandNext", offsetof(FrameJobs, bandNext), 1, true},
    {"stripNext", offsetof(FrameJobs, stripNext), 1, true},
    {"out", offsetof(FrameJobs, out), 1, true},
    {"bandsDrawn", offsetof(FrameJobs, bandsDrawn), 1, true},
    {"stripsHandedOn", offsetof(FrameJobs, stripsHandedOn), 1, true},
    {"pageStrip", offsetof(FrameJobs, pageStrip), 1, true},
    {"partsDrawn", offsetof(FrameJobs, partsDrawn), BAND_COUNT, true},
    {"stripsFinished", offsetof(FrameJobs, stripsFinished), STRIP_COUNT, true},
    {"test.bandsAtStripStart", offsetof(FrameJobs, test) + offsetof(FrameJobsTestWords, bandsAtStripStart),
     STRIP_COUNT, true},
    {"test.workerStacks", offsetof(FrameJobs, test) + offsetof(FrameJobsTestWords, workerStacks),
     MAX_FRAME_WORKERS, false},
};

const WordRange* RangeOf(const uint32_t* word, uint32_t* index)
{
    size_t offset = static_cast<size_t>(reinterpret_cast<const char*>(word) - reinterpret_cast<const char*>(&jobs));
    for (const WordRange& range : WORDS) {
        if (offset >= range.offset && offset < range.offset + range.count * sizeof(uint32_t)) {
            *index = static_cast<uint32_t>((offset - range.offset) / sizeof(uint32_t));
            return &range;
        }
    }
    return nullptr;
}

std::string WordName(const uint32_t* word)
{
    uint32_t index = 0;
    const WordRange* range = RangeOf(word, &index);
    if (!range) {
        return Format("a word %td bytes from the frame jobs", reinterpret_cast<const char*>(word) -
                                                                   reinterpret_cast<const char*>(&jobs));
    }
    return range->count == 1 ? std::string(range->name) : Format("%s[%u]", range->name, index);
}

uint32_t Peek(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

// Polls `done` until it holds or `bound` has passed; answers whether it held.
template <typename Done>
bool PollFor(Clock::duration bound, Done done)
{
    Clock::time_point end = Clock::now() + bound;
    for (uint32_t looks = 0; !done(); ++looks) {
        if (Clock::now() > end) {
            return false;
        }
        if (looks < 256) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(microseconds(20));
        }
    }
    return true;
}

// A short random delay: mostly none, often a yield, sometimes a sleep.
void Delay()
{
    uint64_t pick = NextRandom() % 1024;
    if (pick < 64) {
        std::this_thread::yield();
    } else if (pick < 66) {
        std::this_thread::sleep_for(microseconds(10 + NextRandom() % 150));
    }
}

// A worker about to touch `out` (it is leaving the frame) waits until the page could answer
// the frame finished: until the frame's last rows were handed on and the page stepped twice
// more. A page that answers FRAME_FINISHED without this worker does it meanwhile.
void HoldAtOut(uint32_t frame)
{
    PollFor(milliseconds(20), [&] {
        if (framesFinished.load() >= frame) {
            return true;
        }
        return rowsHandedOn.load() == OUTPUT_ROWS && pageSteps.load() >= allRowsAtStep.load() + 2;
    });
}

} // namespace

void ProbeSharedWord(const uint32_t* word)
{
    Delay();
    if (threadWorker < 0) {
        return; // the page's thread owns the frame's words between frames
    }
    if (word == &jobs.frame && OneIn(4)) {
        // Looks at `frame` held until it changes: a worker that was about to sleep sleeps
        // only after the wake-up that was meant for it.
        uint32_t seen = Peek(&jobs.frame);
        PollFor(milliseconds(1), [&] { return Peek(&jobs.frame) != seen; });
    }
    if (word == &jobs.out) {
        frameLeft = framesStarted.load();
        if (OneIn(8)) {
            HoldAtOut(frameLeft);
        }
    }
    uint32_t index = 0;
    const WordRange* range = RangeOf(word, &index);
    if (range && range->frameWord && sessionOpen.load() && framesFinished.load() == framesStarted.load()) {
        Fail(Format("worker %d touched %s while no frame was in flight", threadWorker, WordName(word).c_str()));
    }
}

namespace {

bool FrameInFlight();
std::string FrameWords();

// The test's wait and wake: a wake-up on a word ends every sleep on it that began before.
struct Parking {
    std::mutex lock;
    std::condition_variable woken;
    std::map<const uint32_t*, uint64_t> wakes; // wake-ups of each word so far
    uint32_t asleep = 0;
};
Parking parking;

uint32_t WorkersAsleep()
{
    std::lock_guard<std::mutex> hold(parking.lock);
    return parking.asleep;
}

} // namespace

void WaitOnSharedWord(uint32_t* word, uint32_t value)
{
    std::unique_lock<std::mutex> hold(parking.lock);
    if (Peek(word) != value) {
        return;
    }
    uint64_t wakes = parking.wakes[word];
    ++parking.asleep;
    bool woken = parking.woken.wait_for(hold, WAIT_BOUND, [&] { return parking.wakes[word] != wakes; });
    --parking.asleep;
    if (!woken) {
        hold.unlock();
        // Asleep through a close, or a frame that waits for it: a wake-up was lost. Asleep
        // once out of the frame in flight: that frame never finished.
        bool lost = !sessionOpen.load() || (FrameInFlight() && frameLeft != framesStarted.load());
        Hang(Format("%sworker %d slept %lld s on %s (%u as it went to sleep, %u now)%s: %s",
                    lost ? "lost wake-up: " : "", threadWorker,
                    static_cast<long long>(std::chrono::seconds(WAIT_BOUND).count()), WordName(word).c_str(), value,
                    Peek(word), lost ? "" : " after it left the frame in flight, which never finished",
                    FrameWords().c_str()));
    }
}

void WakeSharedWord(uint32_t* word)
{
    std::lock_guard<std::mutex> hold(parking.lock);
    ++parking.wakes[word];
    parking.woken.notify_all();
}

namespace {

bool FrameInFlight()
{
    return framesFinished.load() != framesStarted.load();
}

// Holds this worker in the band part when a stall is armed for the frame, until released.
void StallIfArmed()
{
    int armed = STALL_ARMED;
    if (threadWorker < 0 || !stallState.compare_exchange_strong(armed, STALL_HELD)) {
        return;
    }
    stalledWorker = threadWorker;
    bool released = PollFor(HANG_BOUND + HANG_BOUND, [] { return stallState.load() == STALL_RELEASED; });
    if (!released) {
        Hang(Format("the stalled worker %d was never released", threadWorker));
    }
}

void FakeDrawBandPart(uint32_t band, uint32_t part)
{
    if (band >= BAND_COUNT || part >= BAND_PARTS) {
        Fail(Format("band %u part %u drawn: there is no such part", band, part));
    }
    if (sessionOpen.load() && !FrameInFlight()) {
        Fail(Format("band %u part %u drawn while no frame was in flight", band, part));
    }
    StallIfArmed();
    if (partDraws[band][part].fetch_add(1) != 0) {
        Fail(Format("band %u part %u drawn twice in one frame", band, part));
    }
}

void FakeFinishStrip(uint32_t strip)
{
    if (strip >= STRIP_COUNT) {
        Fail(Format("strip %u finished: there is no such strip", strip));
    }
    if (sessionOpen.load() && !FrameInFlight()) {
        Fail(Format("strip %u finished while no frame was in flight", strip));
    }
    for (uint32_t band = 0; band < BAND_COUNT; ++band) {
        if ((FRAME_PLAN.stripBands[strip] >> band & 1) == 0) {
            continue;
        }
        for (uint32_t part = 0; part < BAND_PARTS; ++part) {
            if (partDraws[band][part].load() == 0) {
                Fail(Format("strip %u finished before part %u of its band %u was drawn", strip, part, band));
            }
        }
    }
    if (stripFinishes[strip].fetch_add(1) != 0) {
        Fail(Format("strip %u finished twice in one frame", strip));
    }
}

constexpr FrameWork FAKE_WORK = {FakeDrawBandPart, FakeFinishStrip};

void ClearFrameRecord()
{
    for (auto& parts : partDraws) {
        for (auto& draws : parts) {
            draws = 0;
        }
    }
    for (auto& finishes : stripFinishes) {
        finishes = 0;
    }
}

void CheckFinishedFrame()
{
    for (uint32_t band = 0; band < BAND_COUNT; ++band) {
        for (uint32_t part = 0; part < BAND_PARTS; ++part) {
            if (partDraws[band][part].load() != 1) {
                Fail(Format("band %u part %u drawn %u times in a finished frame", band, part, partDraws[band][part].load()));
            }
        }
    }
    for (uint32_t strip = 0; strip < STRIP_COUNT; ++strip) {
        if (stripFinishes[strip].load() != 1) {
            Fail(Format("strip %u finished %u times in a finished frame", strip, stripFinishes[strip].load()));
        }
    }
}

std::string FrameWords()
{
    return Format("bandNext %u, stripNext %u, out %u of %u, bandsDrawn %08x, rows handed on %u", Peek(&jobs.bandNext),
                  Peek(&jobs.stripNext), Peek(&jobs.out), Peek(&jobs.workers), Peek(&jobs.bandsDrawn),
                  rowsHandedOn.load());
}

// One session's course, chosen at random.
struct SessionPlan {
    uint32_t frames;          // frames started
    bool asleepBeforeFirst;   // every worker asleep on `frame` before the first frame starts
    bool asleepBeforeClose;   // and before a close between frames
    uint32_t closeInFrame;    // the frame during which the session is closed, or frames for none
    uint32_t closeAfterSteps; // that many steps into it
    bool stall;               // a worker stalls in a band part of that frame before the close
};

SessionPlan PlanSession(uint32_t workers)
{
    SessionPlan plan = {};
    plan.frames = static_cast<uint32_t>(NextRandom() % (MOST_FRAMES_PER_SESSION + 1));
    plan.asleepBeforeFirst = OneIn(2);
    plan.asleepBeforeClose = OneIn(2);
    plan.closeInFrame = plan.frames;
    if (plan.frames > 0 && OneIn(3)) {
        plan.closeInFrame = static_cast<uint32_t>(NextRandom() % plan.frames);
        plan.closeAfterSteps = static_cast<uint32_t>(NextRandom() % 64);
        plan.stall = workers >= 2 && OneIn(2);
    }
    return plan;
}

void WaitUntilAsleep(uint32_t workers, const char* when)
{
    if (!PollFor(HANG_BOUND, [&] { return WorkersAsleep() == workers; })) {
        Hang(Format("%u of %u workers asleep on frame %s", WorkersAsleep(), workers, when));
    }
}

// Draws one frame; closes the session in it when the plan says so. Answers whether it finished.
bool DrawFrame(const SessionPlan& plan, uint32_t frame)
{
    bool closeHere = frame == plan.closeInFrame;
    ClearFrameRecord();
    rowsHandedOn = 0;
    allRowsAtStep = UINT64_MAX - 2;
    stallState = closeHere && plan.stall ? STALL_ARMED : STALL_NONE;
    framesStarted.fetch_add(1);
    StartFrameJobs(&jobs);

    Clock::time_point end = Clock::now() + HANG_BOUND;
    uint32_t rows = 0;
    uint32_t steps = 0;
    uint32_t waitsInARow = 0;
    for (;;) {
        int32_t answer = FrameJobsStep(&jobs, FAKE_WORK);
        if (answer == FRAME_FINISHED) {
            framesFinished.fetch_add(1);
            pageSteps.fetch_add(1);
            if (rows != OUTPUT_ROWS) {
                Fail(Format("the frame was answered finished with %u rows handed on", rows));
            }
            CheckFinishedFrame();
            return true;
        }
        uint64_t step = pageSteps.fetch_add(1) + 1;
        ++steps;
        if (answer == FRAME_WAITING) {
            ++waitsInARow;
        } else if (answer >= 0) {
            uint32_t handed = static_cast<uint32_t>(answer);
            waitsInARow = 0;
            if (handed < rows || handed > OUTPUT_ROWS || handed % STRIP_ROWS != 0) {
                Fail(Format("rows handed on as %u after %u", handed, rows));
            }
            for (uint32_t strip = 0; strip < handed / STRIP_ROWS && strip < STRIP_COUNT; ++strip) {
                if (stripFinishes[strip].load() != 1) {
                    Fail(Format("rows to %u handed on before strip %u was finished", handed, strip));
                }
            }
            rows = handed;
            rowsHandedOn = rows;
            if (rows == OUTPUT_ROWS) {
                allRowsAtStep = step;
            }
        } else {
            Fail(Format("FrameJobsStep answered %d", answer));
        }
        if (closeHere) {
            // With a stall: once every strip is taken (the others wait for the stalled band)
            // or the page has long found nothing to take.
            bool due = plan.stall ? stallState.load() == STALL_HELD &&
                                        (Peek(&jobs.stripNext) >= STRIP_COUNT || waitsInARow > 1000)
                                  : steps > plan.closeAfterSteps;
            if (due) {
                return false;
            }
        }
        if (steps % 64 == 0 && Clock::now() > end) {
            Hang(Format("the frame did not finish within %lld s: %s",
                        static_cast<long long>(std::chrono::seconds(HANG_BOUND).count()), FrameWords().c_str()));
        }
    }
}

std::atomic<bool> returned[MAX_FRAME_WORKERS];

void WaitForReturns(uint32_t workers, int stalled)
{
    for (uint32_t worker = 0; worker < workers; ++worker) {
        if (static_cast<int>(worker) == stalled) {
            continue;
        }
        if (!PollFor(HANG_BOUND, [&] { return returned[worker].load(); })) {
            Hang(Format("worker %u did not return from ServeFrameJobs within %lld s of the close: %s", worker,
                        static_cast<long long>(std::chrono::seconds(HANG_BOUND).count()), FrameWords().c_str()));
        }
    }
}

// One session: its workers, its frames, its close, every worker back.
void RunSession(uint32_t workers)
{
    SessionPlan plan = PlanSession(workers);
    uint32_t session = OpenFrameJobs(&jobs, workers);
    sessionNumber.fetch_add(1);
    sessionWorkers = workers;
    framesStarted = 0;
    framesFinished = 0;
    sessionOpen = true;

    std::thread threads[MAX_FRAME_WORKERS];
    for (uint32_t worker = 0; worker < workers; ++worker) {
        returned[worker] = false;
        uint64_t stream = uint64_t(sessionNumber.load()) * MAX_FRAME_WORKERS + worker + 1;
        threads[worker] = std::thread([worker, session, stream] {
            threadWorker = static_cast<int>(worker);
            SeedThread(stream);
            ServeFrameJobs(&jobs, FAKE_WORK, session, worker);
            returned[worker] = true;
        });
    }
    if (plan.asleepBeforeFirst) {
        WaitUntilAsleep(workers, "before the session's first frame");
    }
    bool closedInFrame = false;
    for (uint32_t frame = 0; frame < plan.frames; ++frame) {
        if (!DrawFrame(plan, frame)) {
            closedInFrame = true;
            break;
        }
    }
    if (!closedInFrame && plan.asleepBeforeClose) {
        WaitUntilAsleep(workers, "before the close");
    }

    sessionOpen = false;
    CloseFrameJobs(&jobs);
    if (jobs.inFlight != 0) {
        Fail(closedInFrame ? "the close left its unfinished frame in flight" : "the close left a frame in flight");
    }
    int stalled = stallState.load() == STALL_HELD ? stalledWorker.load() : -1;
    WaitForReturns(workers, stalled);
    stallState = STALL_RELEASED;
    WaitForReturns(workers, -1);
    for (uint32_t worker = 0; worker < workers; ++worker) {
        threads[worker].join();
    }
}

uint64_t ChooseSeed()
{
    const char* given = getenv("HOLBRIX_FRAME_JOBS_SEED");
    if (given && *given) {
        return strtoull(given, nullptr, 10);
    }
    return std::random_device{}() * 0x100000000ull + std::random_device{}();
}

TEST(FrameJobsThreads, EveryWorkerCountOverManyFramesAndSessions)
{
    runSeed = ChooseSeed();
    fprintf(stderr, "seed %llu (HOLBRIX_FRAME_JOBS_SEED repeats it)\n", static_cast<unsigned long long>(runSeed));
    SeedThread(0);
    uint32_t frames = 0;
    for (uint32_t workers = 0; workers <= MAX_FRAME_WORKERS; ++workers) {
        for (uint32_t session = 0; session < SESSIONS_PER_WORKER_COUNT; ++session) {
            RunSession(workers);
            frames += framesFinished.load();
        }
    }
    fprintf(stderr, "%u frames finished in %u sessions\n", frames, sessionNumber.load());
    EXPECT_GE(frames, 1000u) << "too few frames to meet the interleavings that break the jobs";
}

} // namespace
