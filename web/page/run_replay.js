// A saved run played again: its history file (run_history.js's format) read from a file dropped
// on the page or from ?run=<address on this page's host>, and its frames handed exactly the
// recorded microseconds, each when its recorded time has passed, so that the replay draws the
// very frames the run drew, at its pace.
import { readMicroseconds } from './frame_histories.js';

export const REPLAY_TEXTS = {
    replaying: (name, frames) => `Replaying the saved run ${name}: ${frames} frame${frames === 1 ? '' : 's'} at their recorded pace.`,
    otherHost: (address) => `?run=${address} is not on this page's host: only a run saved beside the page is replayed. Running the demo.`,
    unreadable: (name, why) => `The run ${name} could not be replayed (${why}). Running the demo.`,
};

// The counts of a history file's text; throws with the reason where the frame tool would refuse it.
export function runCounts(text) {
    const counts = readMicroseconds(text);
    if (counts.length === 0) {
        throw new Error('it has no frames');
    }
    return counts;
}

// What ?run asks for: null without it, else { url } of a same-origin file or { refused: line }.
export function runAddress(search, pageUrl) {
    const address = new URLSearchParams(search).get('run');
    if (address === null) {
        return null;
    }
    let url;
    try {
        url = new URL(address, pageUrl);
    } catch {
        return { refused: REPLAY_TEXTS.otherHost(address) };
    }
    if (url.origin !== new URL(pageUrl).origin) {
        return { refused: REPLAY_TEXTS.otherHost(address) };
    }
    return { url, name: address };
}

// The counts of the run at `url`; throws with a reason fit for the notice.
export async function fetchRun(url) {
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(`the host answered ${response.status} ${response.statusText}`.trim());
    }
    return runCounts(await response.text());
}

// The run ?run asks for, fetched: { counts, name }, or null without ?run or when it cannot be
// had, each refusal said in one line by `say`.
export async function runAskedFor(search, pageUrl, say) {
    const asked = runAddress(search, pageUrl);
    if (!asked) {
        return null;
    }
    if (asked.refused) {
        say(asked.refused);
        return null;
    }
    try {
        return { counts: await fetchRun(asked.url), name: asked.name };
    } catch (error) {
        say(REPLAY_TEXTS.unreadable(asked.name, error.message));
        return null;
    }
}

// A file dropped anywhere on the page: onRun(counts, name), or onRefused(line).
export function listenToDroppedRuns({ target = globalThis, onRun, onRefused }) {
    target.addEventListener('dragover', (event) => {
        if (event.dataTransfer?.types?.includes('Files')) {
            event.preventDefault();
            event.dataTransfer.dropEffect = 'copy';
        }
    });
    target.addEventListener('drop', async (event) => {
        const file = event.dataTransfer?.files?.[0];
        if (!file) {
            return;
        }
        event.preventDefault();
        let counts;
        try {
            counts = runCounts(await file.text());
        } catch (error) {
            onRefused(REPLAY_TEXTS.unreadable(file.name, error.message));
            return;
        }
        onRun(counts, file.name);
    });
}

// Paces a replay as frame_pacer.js paces a live run, with its start and stop: frame k comes
// counts[k - 1] microseconds after frame k - 1 (after start() for the first), on the page's
// clock, and is handed exactly that count; `frame(count)` resolves true when the run is over.
// While the page is hidden the replay waits, and goes on from where it was when shown. After
// the last count, onEnd().
export function createReplayPacer({ runState, counts, frame, onEnd }) {
    let active = false;
    let next = 0; // the index of the next frame's count
    let due = 0;  // when it is due, in ms on performance.now()
    let timer = 0;

    function schedule() {
        clearTimeout(timer);
        timer = 0;
        if (!active || runState.state === 'suspended') {
            return;
        }
        timer = setTimeout(tick, Math.max(0, due - performance.now()));
    }

    async function tick() {
        timer = 0;
        runState.refresh();
        if (!active || runState.state === 'suspended') {
            return;
        }
        const count = counts[next];
        next++;
        const over = await frame(count);
        if (!active) {
            return;
        }
        if (over || next >= counts.length) {
            stop();
            onEnd();
            return;
        }
        due += Number(counts[next]) / 1000;
        // Behind by more than 100 ms (a slow frame, a busy browser): the pace goes on from now.
        due = Math.max(due, performance.now() - 100);
        schedule();
    }

    runState.onChange((state, previous) => {
        if (!active) {
            return;
        }
        if (!runState.live) {
            stop();
            return;
        }
        if (previous === 'suspended') {
            due = performance.now() + Number(counts[next]) / 1000;
        }
        schedule();
    });

    function start() {
        active = true;
        next = 0;
        due = performance.now() + Number(counts[0]) / 1000;
        schedule();
    }

    function stop() {
        active = false;
        clearTimeout(timer);
        timer = 0;
    }

    return { start, stop };
}
