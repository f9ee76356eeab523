// Frame pacing by the run's state, at the module's intervals: with the focus a frame at most
// once a 'running' interval, driven by the display's refresh; visible without the focus
// ('background') one a 'background' interval, on a timer; hidden none.
//
// The Windows demo paces by its window's state the same way, but while minimised it still ticks
// once a second without drawing, so up to a second reaches its clock after a restore. Here the
// time spent hidden never reaches the clock: leaving 'hidden' starts the next frame's time anew.

// Whole microseconds on the page's monotonic clock.
function nowMicroseconds() {
    return Math.floor(performance.now() * 1000);
}

// Paces the frames of one run. `frame(elapsedMicroseconds)` draws one frame and resolves true
// when the run is over; `intervalMs` gives the interval of 'running' and 'background'.
export function createPacer({ runState, intervalMs, frame }) {
    let active = false;
    let busy = false;
    let last = 0;
    let animation = 0;
    let timer = 0;

    function cancel() {
        cancelAnimationFrame(animation);
        clearTimeout(timer);
        animation = 0;
        timer = 0;
    }

    function schedule() {
        cancel();
        if (!active || busy) {
            return;
        }
        const state = runState.state;
        if (state === 'running') {
            animation = requestAnimationFrame(tick);
        } else if (state === 'background') {
            const waited = Math.floor((nowMicroseconds() - last) / 1000);
            timer = setTimeout(tick, Math.max(0, intervalMs.background - waited));
        }
        // hidden: nothing until the page is shown again
    }

    async function tick() {
        animation = 0;
        timer = 0;
        runState.refresh();
        if (!active || busy) {
            return;
        }
        const now = nowMicroseconds();
        const elapsed = now - last;
        // Whole milliseconds against the interval, so 9999 us is still 9 ms.
        const interval = intervalMs[runState.state];
        if (interval === undefined || Math.floor(elapsed / 1000) < interval) {
            schedule();
            return;
        }
        last = now;
        busy = true;
        let over = true;
        try {
            over = await frame(elapsed);
        } finally {
            busy = false;
        }
        if (over) {
            stop();
        } else {
            schedule();
        }
    }

    runState.onChange((state, previous) => {
        if (!active) {
            return;
        }
        if (previous === 'hidden') {
            last = nowMicroseconds();
        }
        if (!runState.live) {
            stop();
        } else {
            schedule();
        }
    });

    // Starts pacing; the first frame comes one interval after this call, as the first frame
    // of the Windows demo comes after its start-up.
    function start() {
        active = true;
        last = nowMicroseconds();
        schedule();
    }

    function stop() {
        active = false;
        cancel();
    }

    return { start, stop };
}
