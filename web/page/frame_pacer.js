// Frame pacing by the run's state, as the module answers the time still to wait: with the focus
// (APP_STATE_ACTIVE) a frame at most once its interval, driven by the display's refresh; visible
// without the focus (APP_STATE_BACKGROUND) one each of its interval, on a timer; hidden
// (APP_STATE_SUSPENDED) none.
//
// The Windows demo paces by its window's state by the same rule, but while minimised it still
// ticks once a second without drawing, so up to a second reaches its clock after a restore. Here
// the time spent hidden never reaches the clock: leaving suspended starts the next frame's time
// anew.
import { APP_STATE_ACTIVE, APP_STATE_BACKGROUND, APP_STATE_SUSPENDED } from './build_facts.js';

// Whole microseconds on the page's monotonic clock.
function nowMicroseconds() {
    return Math.floor(performance.now() * 1000);
}

// Paces the frames of one run. `frame(elapsedMicroseconds)` draws one frame and resolves true
// when the run is over; `frameWaitMs(appState, elapsedMicroseconds)` gives the whole milliseconds
// still to wait before a frame in that state, 0 when its interval has passed (holbrix_module.js's
// frameWaitMs).
export function createPacer({ runState, frameWaitMs, frame }) {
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
        const state = runState.appState;
        if (state === APP_STATE_ACTIVE) {
            animation = requestAnimationFrame(tick);
        } else if (state === APP_STATE_BACKGROUND) {
            timer = setTimeout(tick, frameWaitMs(state, nowMicroseconds() - last));
        }
        // suspended: nothing until the page is shown again
    }

    async function tick() {
        animation = 0;
        timer = 0;
        runState.refresh();
        if (!active || busy) {
            return;
        }
        const state = runState.appState;
        const now = nowMicroseconds();
        const elapsed = now - last;
        if ((state !== APP_STATE_ACTIVE && state !== APP_STATE_BACKGROUND) || frameWaitMs(state, elapsed) > 0) {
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

    let previousAppState = runState.appState;
    runState.onChange(() => {
        const previous = previousAppState;
        previousAppState = runState.appState;
        if (!active) {
            return;
        }
        if (previous === APP_STATE_SUSPENDED) {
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
