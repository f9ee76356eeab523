// The run's one state, owned here and asked by the pacer, the input, the overlay and the checks:
//   'loading'     the module and the workers are being made
//   'running'     the run goes on with the focus: frames at the display's rate, or slower
//   'background'  the run goes on, visible without the focus: it draws slowly, a few frames a second
//   'hidden'      the run goes on, the page hidden: no frames, and the time does not count
//   'ended'       Escape or the demo's end: the last picture stays until Play again
//   'failed'      something broke: the message stays, nothing runs any more
// While a run goes on, the page's visibility and focus choose between running, background and
// hidden.
export function createRunState(doc = document, win = globalThis) {
    let phase = 'loading'; // 'loading', 'live', 'ended' or 'failed'
    let state = 'loading';
    const listeners = [];

    function activity() {
        if (doc.visibilityState === 'hidden') {
            return 'hidden';
        }
        return doc.hasFocus() ? 'running' : 'background';
    }

    // Takes the page's visibility and focus anew; tells the listeners of a change.
    function refresh() {
        const next = phase === 'live' ? activity() : phase;
        if (next === state) {
            return;
        }
        const previous = state;
        state = next;
        for (const listener of listeners) {
            listener(next, previous);
        }
    }

    win.addEventListener('focus', refresh);
    win.addEventListener('blur', refresh);
    doc.addEventListener('visibilitychange', refresh);

    function enter(next) {
        if (phase !== 'failed') {
            phase = next;
            refresh();
        }
    }

    return {
        get state() { return state; },
        // A run goes on: running, background or hidden.
        get live() { return phase === 'live'; },
        startRun: () => enter('live'),
        endRun: () => enter('ended'),
        fail: () => enter('failed'),
        refresh,
        // listener(state, previous) on every change.
        onChange: (listener) => listeners.push(listener),
    };
}
