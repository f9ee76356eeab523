// The frame jobs' counters, taken with the memory's atomics (web/frame_jobs.h).
#include "web/module/frame_jobs.h"

namespace {

// A worker looks at the frame word this many times before it sleeps on it: waking a sleeping
// thread costs far more than a few thousand loads.
constexpr uint32_t WORKER_SPINS = 1 << 16;

uint32_t Load(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

void Store(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
}

uint32_t FetchAdd(uint32_t* word, uint32_t value)
{
    return __atomic_fetch_add(word, value, __ATOMIC_SEQ_CST);
}

void WakeAll(uint32_t* word)
{
    __builtin_wasm_memory_atomic_notify(reinterpret_cast<int*>(word), 0xFFFFFFFFu);
}

// Returns once the word is no longer `value`, or after a wake-up: a short spin, then a sleep.
void WaitWhile(uint32_t* word, uint32_t value)
{
    for (uint32_t spin = 0; spin < WORKER_SPINS; ++spin) {
        if (Load(word) != value) {
            return;
        }
    }
    __builtin_wasm_memory_atomic_wait32(reinterpret_cast<int*>(word), static_cast<int>(value), -1);
}

bool BandsDrawn(FrameJobs* jobs, uint32_t bands)
{
    return (Load(&jobs->bandsDrawn) & bands) == bands;
}

// Draws band part `job` (band-major); the last part of a band marks the band drawn.
void DrawBandPart(FrameJobs* jobs, const FrameWork& work, uint32_t job)
{
    uint32_t band = job / BAND_PARTS;
    work.drawBandPart(band, job % BAND_PARTS);
    if (FetchAdd(&jobs->partsDrawn[band], 1) + 1 == BAND_PARTS) {
        __atomic_fetch_or(&jobs->bandsDrawn, 1u << band, __ATOMIC_SEQ_CST);
    }
}

// Finishes a strip whose bands are drawn.
void FinishStrip(FrameJobs* jobs, const FrameWork& work, uint32_t strip)
{
    Store(&jobs->bandsAtStripStart[strip], Load(&jobs->bandsDrawn));
    work.finishStrip(strip);
    FetchAdd(&jobs->stripsFinished[strip], 1);
}

// The next job of a counter with `count` jobs, or `count` when none is left. Looks before it
// takes, so that a thread that comes back for more does not move the counter on and on.
uint32_t Take(uint32_t* next, uint32_t count)
{
    if (Load(next) >= count) {
        return count;
    }
    uint32_t job = FetchAdd(next, 1);
    return job < count ? job : count;
}

} // namespace

uint32_t OpenFrameJobs(FrameJobs* jobs, uint32_t workers)
{
    // No frame is in flight and the last session's workers are gone or leaving: the words
    // of a frame are set anew by StartFrameJobs.
    uint32_t session = Load(&jobs->session) + 1;
    Store(&jobs->workers, workers);
    Store(&jobs->frame, 0);
    Store(&jobs->inFlight, 0);
    for (uint32_t& stack : jobs->workerStacks) {
        Store(&stack, 0);
    }
    Store(&jobs->session, session);
    return session;
}

void CloseFrameJobs(FrameJobs* jobs)
{
    FetchAdd(&jobs->session, 1);
    FetchAdd(&jobs->frame, 1);
    WakeAll(&jobs->frame);
}

void StartFrameJobs(FrameJobs* jobs)
{
    // Every worker is out of the last frame: nobody else touches these words now.
    Store(&jobs->bandNext, 0);
    Store(&jobs->stripNext, 0);
    Store(&jobs->out, 0);
    Store(&jobs->bandsDrawn, 0);
    jobs->stripsHandedOn = 0;
    jobs->pageStrip = NO_STRIP;
    for (uint32_t& parts : jobs->partsDrawn) {
        Store(&parts, 0);
    }
    for (uint32_t& finished : jobs->stripsFinished) {
        Store(&finished, 0);
    }
    Store(&jobs->inFlight, 1);
    FetchAdd(&jobs->frame, 1);
    WakeAll(&jobs->frame);
}

int32_t FrameJobsStep(FrameJobs* jobs, const FrameWork& work)
{
    bool took = false;
    uint32_t strip = jobs->pageStrip;
    if (strip == NO_STRIP) {
        uint32_t job = Take(&jobs->bandNext, BAND_PART_COUNT);
        if (job < BAND_PART_COUNT) {
            DrawBandPart(jobs, work, job);
            took = true;
        } else {
            uint32_t next = Take(&jobs->stripNext, STRIP_COUNT);
            strip = next < STRIP_COUNT ? next : NO_STRIP;
        }
    }
    if (strip != NO_STRIP && BandsDrawn(jobs, FRAME_PLAN.stripBands[strip])) {
        FinishStrip(jobs, work, strip);
        strip = NO_STRIP;
        took = true;
    }
    jobs->pageStrip = strip;

    uint32_t handedOn = jobs->stripsHandedOn;
    while (handedOn < STRIP_COUNT && Load(&jobs->stripsFinished[handedOn]) != 0) {
        ++handedOn;
    }
    bool more = handedOn != jobs->stripsHandedOn;
    jobs->stripsHandedOn = handedOn;
    if (took || more) {
        return static_cast<int32_t>(handedOn * STRIP_ROWS);
    }
    if (handedOn == STRIP_COUNT && Load(&jobs->out) == jobs->workers) {
        Store(&jobs->inFlight, 0);
        return FRAME_FINISHED;
    }
    return FRAME_WAITING;
}

void ServeFrameJobs(FrameJobs* jobs, const FrameWork& work, uint32_t session, uint32_t worker)
{
    volatile uint8_t onStack = 0;
    Store(&jobs->workerStacks[worker], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&onStack)));
    auto ended = [&] { return Load(&jobs->session) != session; };
    uint32_t seen = 0; // OpenFrameJobs starts the frames from 0
    for (;;) {
        uint32_t frame = Load(&jobs->frame);
        while (frame == seen && !ended()) {
            WaitWhile(&jobs->frame, seen);
            frame = Load(&jobs->frame);
        }
        if (ended()) {
            return;
        }
        seen = frame;
        for (uint32_t job = Take(&jobs->bandNext, BAND_PART_COUNT); job < BAND_PART_COUNT;
             job = Take(&jobs->bandNext, BAND_PART_COUNT)) {
            DrawBandPart(jobs, work, job);
        }
        for (uint32_t strip = Take(&jobs->stripNext, STRIP_COUNT); strip < STRIP_COUNT;
             strip = Take(&jobs->stripNext, STRIP_COUNT)) {
            // The bands still being drawn are the frame's last jobs, well under a millisecond
            // away: a spin, not a sleep.
            uint32_t bands = FRAME_PLAN.stripBands[strip];
            while (!BandsDrawn(jobs, bands)) {
                if (ended()) {
                    return;
                }
            }
            FinishStrip(jobs, work, strip);
        }
        FetchAdd(&jobs->out, 1);
    }
}
