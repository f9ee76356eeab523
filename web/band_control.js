// The words the page's thread and its band workers share for each frame, on a small
// SharedArrayBuffer of their own. A frame has two rounds of jobs, both taken from counters:
// its bands, then (once every band is drawn) the strips of the output image to upsample and
// convert. Each worker counts itself out at the end, so that the page resets the counters
// only while every worker waits for the next frame.
export const CONTROL = {
    FRAME: 0,        // counts the frames the page has started; workers wait for it to change
    BAND_NEXT: 1,    // the next band to take (Atomics.add); at or past the band count, none is left
    BANDS_DONE: 2,   // bands drawn in this frame; workers wait on it before the strips
    STRIP_NEXT: 3,   // the next strip to take
    STRIPS_DONE: 4,  // strips finished in this frame
    OUT: 5,          // workers done with this frame
    FAILED: 6,       // 0, or 1 + the index of a worker that failed
    STOP: 7,         // non-zero: the workers return
};
export const CONTROL_WORDS = 8;

// Takes jobs from the counter at `next` and runs them until none is left, adding each to the
// count at `done`; the thread that finishes the last job wakes those waiting on `done`.
export function takeJobs(control, next, done, count, run) {
    for (let job = Atomics.add(control, next, 1); job < count; job = Atomics.add(control, next, 1)) {
        run(job);
        if (Atomics.add(control, done, 1) + 1 === count) {
            Atomics.notify(control, done);
        }
    }
}
