// Frame pacing by the page's state, as the Windows demo paces by its window's: with the focus
// a frame at most every 10 ms, driven by the display's refresh; visible without the focus one
// every 250 ms on a timer; hidden none, and the time spent hidden never reaches the demo clock.

export const INTERVAL_MS = { running: 10, paused: 250 };

// Whole microseconds on the page's monotonic clock.
export function nowMicroseconds() {
    return Math.floor(performance.now() * 1000);
}

export function pageState(doc = document) {
    if (doc.visibilityState === 'hidden') {
        return 'hidden';
    }
    return doc.hasFocus() ? 'running' : 'paused';
}

// Whether a frame is due `elapsed` microseconds after the last one in `state`: whole
// milliseconds against the interval, so 9999 us is still 9 ms.
export function frameDue(state, elapsed) {
    const interval = INTERVAL_MS[state];
    return interval !== undefined && Math.floor(elapsed / 1000) >= interval;
}

// `frame(elapsedMicroseconds)` draws one frame and resolves true when the run is over (the
// pacer then stops); `onState(state)` hears each change of 'running', 'paused' and 'hidden'.
export function createPacer({ frame, onState }) {
    let state = 'hidden';
    let active = false;
    let busy = false;
    let last = 0;
    let animation = 0;
    let timer = 0;

    function cancel() {
        if (animation) {
            cancelAnimationFrame(animation);
            animation = 0;
        }
        if (timer) {
            clearTimeout(timer);
            timer = 0;
        }
    }

    function schedule() {
        cancel();
        if (!active || busy) {
            return;
        }
        if (state === 'running') {
            animation = requestAnimationFrame(tick);
        } else if (state === 'paused') {
            const waited = Math.floor((nowMicroseconds() - last) / 1000);
            timer = setTimeout(tick, Math.max(0, INTERVAL_MS.paused - waited));
        }
        // hidden: nothing until the page is shown again
    }

    // Takes the page's state anew; leaving 'hidden' starts the time from now.
    function update() {
        const next = pageState();
        if (next === state) {
            return false;
        }
        if (state === 'hidden') {
            last = nowMicroseconds();
        }
        state = next;
        if (active) {
            onState(state);
        }
        return true;
    }

    async function tick() {
        animation = 0;
        timer = 0;
        if (!active || busy) {
            return;
        }
        update();
        const now = nowMicroseconds();
        const elapsed = now - last;
        if (!frameDue(state, elapsed)) {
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

    function changed() {
        if (update()) {
            schedule();
        }
    }

    // Starts pacing; the first frame comes one interval after this call, as the first frame
    // of the Windows demo comes after its start-up.
    function start() {
        active = true;
        state = pageState();
        last = nowMicroseconds();
        onState(state);
        addEventListener('focus', changed);
        addEventListener('blur', changed);
        document.addEventListener('visibilitychange', changed);
        schedule();
    }

    function stop() {
        active = false;
        cancel();
        removeEventListener('focus', changed);
        removeEventListener('blur', changed);
        document.removeEventListener('visibilitychange', changed);
    }

    return { start, stop, get state() { return state; } };
}
