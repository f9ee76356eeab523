// The words the page's thread and its band workers share for each frame, on a small
// SharedArrayBuffer of their own.
export const CONTROL = {
    FRAME: 0,   // counts the frames the page has started; workers wait for it to change
    NEXT: 1,    // the next band to take (Atomics.add); at or past the band count, none is left
    DONE: 2,    // bands finished in this frame
    FAILED: 3,  // 0, or 1 + the index of a worker that failed
    STOP: 4,    // non-zero: the workers return
};
export const CONTROL_WORDS = 5;
