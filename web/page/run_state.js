// The run's one state, owned here and asked by the pacer, the input, the overlay and the checks:
//   'loading'     the module and the workers are being made
//   'active'      the run goes on with the focus: frames at the display's rate, or slower
//   'background'  the run goes on, visible without the focus: it draws slowly, a few frames a second
//   'suspended'   the run goes on, the page hidden: no frames, and the time does not count
//   'ended'       Escape or the demo's end: the last picture stays until Play again
//   'failed'      something broke: the message stays, nothing runs any more
// While a run goes on, the page's visibility and focus choose between active, background and
// suspended: the application's states that pace frames (render/frame_pacing.h's AppState), by
// the names of its APP_STATE_ values and, for the pacer and the module, by their numbers.
import { APP_STATE_ACTIVE, APP_STATE_BACKGROUND, APP_STATE_SUSPENDED } from './build_facts.js';

const APP_STATE_NAMES = new Map([
    [APP_STATE_ACTIVE, 'active'], [APP_STATE_BACKGROUND, 'background'], [APP_STATE_SUSPENDED, 'suspended'],
]);

export function createRunState(doc = document, win = globalThis) {
    let phase = 'loading'; // 'loading', 'live', 'ended' or 'failed'
    let state = 'loading';
    let appState = null;
    const listeners = [];

    function activity() {
        if (doc.visibilityState === 'hidden') {
            return APP_STATE_SUSPENDED;
        }
        return doc.hasFocus() ? APP_STATE_ACTIVE : APP_STATE_BACKGROUND;
    }

    // Takes the page's visibility and focus anew; tells the listeners of a change.
    function refresh() {
        appState = phase === 'live' ? activity() : null;
        const next = appState === null ? phase : APP_STATE_NAMES.get(appState);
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
        // While a run goes on, its state's APP_STATE_ value; else null.
        get appState() { return appState; },
        // A run goes on: active, background or suspended.
        get live() { return phase === 'live'; },
        startRun: () => enter('live'),
        endRun: () => enter('ended'),
        fail: () => enter('failed'),
        refresh,
        // listener(state, previous) on every change.
        onChange: (listener) => listeners.push(listener),
    };
}
