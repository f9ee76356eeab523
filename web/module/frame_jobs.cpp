// The frame jobs' counters, taken with the atomics of web/module/shared_words.h (web/module/frame_jobs.h).
#include "web/module/frame_jobs.h"
#include "web/module/shared_words.h"

namespace {

// A worker looks at the frame word this many times before it sleeps on it: waking a sleeping
// thread costs far more than a few thousand loads. The test build probes every look, and
// sleeps after a few.
#if defined(HOLBRIX_FRAME_JOBS_PROBE)
constexpr uint32_t WORKER_SPINS = 2;
#else
constexpr uint32_t WORKER_SPINS = 1 << 16;
#endif

// Returns once the word is no longer `value`, or after a wake-up: a short spin, then a sleep.
void WaitWhile(uint32_t* word, uint32_t value)
{
    for (uint32_t spin = 0; spin < WORKER_SPINS; ++spin) {
        if (LoadWord(word) != value) {
            return;
        }
    }
    WaitOnWord(word, value);
}

bool BandsDrawn(FrameJobs* jobs, uint32_t bands)
{
    return (LoadWord(&jobs->bandsDrawn) & bands) == bands;
}

// Draws band part `job` (band-major); the last part of a band marks the band drawn.
void DrawBandPart(FrameJobs* jobs, const FrameWork& work, uint32_t job)
{
    uint32_t band = job / BAND_PARTS;
    work.drawBandPart(band, job % BAND_PARTS);
    if (AddToWord(&jobs->partsDrawn[band], 1) + 1 == BAND_PARTS) {
        SetWordBits(&jobs->bandsDrawn, 1u << band);
    }
}

// Finishes a strip whose bands are drawn.
void FinishStrip(FrameJobs* jobs, const FrameWork& work, uint32_t strip)
{
    StoreWord(&jobs->test.bandsAtStripStart[strip], LoadWord(&jobs->bandsDrawn));
    work.finishStrip(strip);
    AddToWord(&jobs->stripsFinished[strip], 1);
}

// The next job of a counter with `count` jobs, or `count` when none is left. Looks before it
// takes, so that a thread that comes back for more does not move the counter on and on.
uint32_t Take(uint32_t* next, uint32_t count)
{
    if (LoadWord(next) >= count) {
        return count;
    }
    uint32_t job = AddToWord(next, 1);
    return job < count ? job : count;
}

} // namespace

uint32_t OpenFrameJobs(FrameJobs* jobs, uint32_t workers)
{
    // No frame is in flight and the last session's workers are gone or leaving: the words
    // of a frame are set anew by StartFrameJobs.
    uint32_t session = LoadWord(&jobs->session) + 1;
    StoreWord(&jobs->workers, workers);
    StoreWord(&jobs->frame, 0);
    StoreWord(&jobs->inFlight, 0);
    for (uint32_t& stack : jobs->test.workerStacks) {
        StoreWord(&stack, 0);
    }
    StoreWord(&jobs->session, session);
    return session;
}

void CloseFrameJobs(FrameJobs* jobs)
{
    StoreWord(&jobs->inFlight, 0); // a frame left unfinished is given up with the session
    AddToWord(&jobs->session, 1);
    AddToWord(&jobs->frame, 1);
    WakeWord(&jobs->frame);
}

void StartFrameJobs(FrameJobs* jobs)
{
    // Every worker is out of the last frame: nobody else touches these words now.
    StoreWord(&jobs->bandNext, 0);
    StoreWord(&jobs->stripNext, 0);
    StoreWord(&jobs->out, 0);
    StoreWord(&jobs->bandsDrawn, 0);
    jobs->stripsHandedOn = 0;
    jobs->pageStrip = NO_STRIP;
    for (uint32_t& parts : jobs->partsDrawn) {
        StoreWord(&parts, 0);
    }
    for (uint32_t& finished : jobs->stripsFinished) {
        StoreWord(&finished, 0);
    }
    StoreWord(&jobs->inFlight, 1);
    AddToWord(&jobs->frame, 1);
    WakeWord(&jobs->frame);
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
    while (handedOn < STRIP_COUNT && LoadWord(&jobs->stripsFinished[handedOn]) != 0) {
        ++handedOn;
    }
    bool more = handedOn != jobs->stripsHandedOn;
    jobs->stripsHandedOn = handedOn;
    if (took || more) {
        return static_cast<int32_t>(handedOn * STRIP_ROWS);
    }
    if (handedOn == STRIP_COUNT && LoadWord(&jobs->out) == jobs->workers) {
        StoreWord(&jobs->inFlight, 0);
        return FRAME_FINISHED;
    }
    return FRAME_WAITING;
}

void ServeFrameJobs(FrameJobs* jobs, const FrameWork& work, uint32_t session, uint32_t worker)
{
    volatile uint8_t onStack = 0;
    StoreWord(&jobs->test.workerStacks[worker], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&onStack)));
    auto ended = [&] { return LoadWord(&jobs->session) != session; };
    uint32_t seen = 0; // OpenFrameJobs starts the frames from 0
    for (;;) {
        uint32_t frame = LoadWord(&jobs->frame);
        while (frame == seen && !ended()) {
            WaitWhile(&jobs->frame, seen);
            frame = LoadWord(&jobs->frame);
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
        AddToWord(&jobs->out, 1);
    }
}
