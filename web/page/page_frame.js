// The page's frame as the live run, the check and the benchmarks have it: frameJobs.drawFrame
// (frame_jobs.js) draws it, handing each run of finished rows to the presenter's copy, then the
// presenter's presentFrame (present_frame.js) puts it on the canvas.

// One frame drawn and put on the canvas, `elapsedMicroseconds` after the last, timed: resolves
// { quit, frameMs, drawMs, copyMs, putMs }: from the frame's start to the canvas, its drawing
// (steps, bands, strips and the copies while the others work), the copies alone and
// putImageData.
export async function drawAndPresent({ frameJobs, presenter }, elapsedMicroseconds) {
    const start = performance.now();
    const quit = await frameJobs.drawFrame(elapsedMicroseconds, presenter.copyRows);
    const drawn = performance.now();
    const { copyMs, putMs } = presenter.presentFrame();
    return { quit, frameMs: performance.now() - start, drawMs: drawn - start, copyMs, putMs };
}
