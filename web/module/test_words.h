// What the tests' one export, holbrix_test_words, points at: the frame jobs' words, and the
// memory's layout as it is against the estimate its page counts come from.
#pragma once

#include "web/module/frame_jobs.h"

// Each part of the estimate must hold what it counts.
struct TestWords {
    FrameJobs* frameJobs;
    uint32_t heapBase;          // the end of the stacks and data
    uint32_t estimatedDataEnd;  // DATA_BYTES
    uint32_t heapPeak;          // the highest the heap's top has been
    uint32_t estimatedHeapPeak; // __heap_base + HEAP_PEAK_BYTES
};
