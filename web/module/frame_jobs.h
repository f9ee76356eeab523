// A frame's jobs on every thread of the page: the parts of its bands, then the strips of the
// output image, taken in order from counters that lie in the module's shared memory.
//
// The page's thread starts each frame and takes jobs through FrameJobsStep, which never
// waits (a page's thread may not block); each worker stays in ServeFrameJobs, taking its share
// of every frame and sleeping on the memory's atomic wait between them, until the page closes
// the frame jobs. A strip reads the rows of two or three bands: a thread out of bands takes the
// next strip and waits only for those, so that the strips fill the time the last bands take.
// The same path draws a frame with no workers at all: the page's thread then takes every job.
#pragma once

#include "render/frame_core.h"

// The frame's jobs are the band parts and strips of FRAME_PLAN (render/frame_plan.h).
constexpr uint32_t MAX_FRAME_WORKERS = RENDERER_WORKER_COUNT; // eight threads with the page's

// What the jobs draw: the prepared frame's band parts and the output's strips.
struct FrameWork {
    void (*drawBandPart)(uint32_t band, uint32_t part);
    void (*finishStrip)(uint32_t strip);
};

// What the frame jobs note only for the tests to read (holbrix_test_words and the native test):
// nothing the jobs themselves decide by.
struct FrameJobsTestWords {
    uint32_t bandsAtStripStart[STRIP_COUNT]; // bandsDrawn as each strip began: holds its bands
    uint32_t workerStacks[MAX_FRAME_WORKERS]; // an address on each worker's stack, as it served
};

// The frame jobs' shared words (the tests read them by the offsets of module_facts.cpp). Every word
// that more than one thread touches is read and written with atomics (web/module/shared_words.h);
// the page's thread alone writes `workers` and the per-frame reset, while no worker is in a frame.
struct FrameJobs {
    uint32_t session;   // counts OpenFrameJobs; a worker of another session returns
    uint32_t workers;   // workers of this session
    uint32_t frame;     // frames started in this session; workers wait for it to change
    uint32_t inFlight;  // 1 from StartFrameJobs until FrameJobsStep answers FRAME_FINISHED
    uint32_t bandNext;  // the next band part to take; past the last, none is left
    uint32_t stripNext; // the next strip to take
    uint32_t out;       // workers done with this frame
    uint32_t bandsDrawn; // bit k: every part of band k drawn in this frame
    uint32_t stripsHandedOn; // strips the page's thread has answered as finished, in order
    uint32_t pageStrip;      // the strip the page's thread took and waits to finish, or NO_STRIP
    uint32_t partsDrawn[BAND_COUNT];     // parts of each band drawn in this frame
    uint32_t stripsFinished[STRIP_COUNT]; // times each strip was finished in this frame: 1 when done
    FrameJobsTestWords test;
};

constexpr uint32_t NO_STRIP = 0xFFFFFFFFu;

// What FrameJobsStep answers besides the output rows finished so far (0 or more).
constexpr int32_t FRAME_FINISHED = -1; // every strip is finished and every worker out of the frame
constexpr int32_t FRAME_WAITING = -2;  // nothing to take: the other threads hold the frame's last jobs

// A new session for `workers` workers (no frame in flight): the counters from their start.
// Gives the session's number for the workers' ServeFrameJobs.
uint32_t OpenFrameJobs(FrameJobs* jobs, uint32_t workers);

// Ends the session, and any frame in flight with it: every worker returns from ServeFrameJobs
// as soon as it looks.
void CloseFrameJobs(FrameJobs* jobs);

// Starts the prepared frame's jobs on every thread (no frame in flight).
void StartFrameJobs(FrameJobs* jobs);

// The page's thread: takes one job if there is one it can do now and never waits. Answers
// FRAME_FINISHED once every strip has been answered and every worker is out of the frame,
// else the output rows finished from the top (each strip counted only once all above it are),
// or FRAME_WAITING when it took nothing and no more rows are finished.
int32_t FrameJobsStep(FrameJobs* jobs, const FrameWork& work);

// A worker's thread: takes its share of every frame of session `session` until the session
// ends. `worker` (below MAX_FRAME_WORKERS) names where it notes its stack.
void ServeFrameJobs(FrameJobs* jobs, const FrameWork& work, uint32_t session, uint32_t worker);
