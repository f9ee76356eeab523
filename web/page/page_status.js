// The page's read-out (window.holbrix) and what it shows in words: the notice's lines and the
// one message that stops the demo.
const TEXTS = globalThis.HOLBRIX_TEXTS;

export const holbrix = {
    state: 'loading',   // the run's state (run_state.js), kept here for readers
    message: '',        // the text of #message when something failed
    notice: '',         // the lines of #notice, one per reason, or ''
    threads: 0,         // the page's thread and its workers
    workers: 0,         // the page's Web Workers that started
    maxThreads: 0,      // the most the module has room for: the page's and its workers
    // Why fewer threads: one for want of shared memory ('isolation': not cross-origin
    // isolated, 'serviceWorker': no service worker to make it so, 'insecure': plain http from
    // an address other than localhost, 'bypassed': a load past the service worker, 'sharedMemory':
    // none even so), one because the workers could not start ('worker'), 'asked' (?threads), or null.
    threadReason: null,
    simd: false,        // the WebAssembly SIMD module runs
    isolated: false,    // self.crossOriginIsolated
    memoryBytes: 0,     // the WebAssembly memory after the start-up
    verify: null,       // ?verify's result: { frames, identical, firstDifference, line }
    // What the overlay shows, updated every frame: frames drawn in this run, the last frame's
    // milliseconds from its first band to the canvas, frames per second over the last second,
    // and the module's demo clock (16.16 seconds) and scene after the last frame.
    counters: { frames: 0, frameMs: 0, fps: 0, clock: 0, scene: 0 },
    // page_main.js adds state and work (getters: the exclusive work that owns the run, or
    // null), check, bench, benchOneThread, compareCanvas, takeFrameLog, runHistory, saveRun,
    // lastFrameLine, replay, makeVideo and video; page_updates.js build (the site's,
    // site_build.js) and newerBuild (a newer one its service worker found).
};
globalThis.holbrix = holbrix;

const noticeLines = [];

// Adds a line to the notice, which shows every line until it is dismissed.
export function addNotice(line) {
    noticeLines.push(line);
    holbrix.notice = noticeLines.join('\n');
    const box = document.getElementById('notice');
    const text = document.getElementById('notice-text');
    text.textContent = holbrix.notice;
    box.hidden = false;
}

export function listenToNoticeDismissal() {
    const box = document.getElementById('notice');
    const button = document.getElementById('notice-dismiss');
    button.textContent = '×';
    button.title = TEXTS.dismiss;
    button.setAttribute('aria-label', TEXTS.dismiss);
    button.addEventListener('click', (event) => {
        event.stopPropagation();
        box.hidden = true;
    });
}

// The line under the overlay that says what the page is doing instead of a run (?check), or
// hides it.
export function showMode(text) {
    const line = document.getElementById('mode');
    line.textContent = text;
    line.hidden = false;
}
export function hideMode() {
    document.getElementById('mode').hidden = true;
}

// Shows a failure's message in place of the picture. `kind` names one of the texts' failures
// (an internal error where it names none), `detail` is what the browser said (may be empty),
// `fields` the words put in the text's place-holders ({ FILE, STATUS, MEMORY }).
export function showFailure(kind, detail, fields = {}) {
    let text = TEXTS.failure[kind] || TEXTS.failure.internal;
    for (const [name, value] of Object.entries(fields)) {
        text = text.replaceAll(name, value);
    }
    holbrix.message = detail ? `${text} (${detail})` : text;
    const box = document.getElementById('message');
    box.replaceChildren();
    const line = document.createElement('p');
    line.textContent = text;
    box.append(line);
    if (detail) {
        const more = document.createElement('p');
        more.textContent = TEXTS.detail + detail;
        box.append(more);
    }
    box.hidden = false;
    document.getElementById('again').hidden = true;
    document.getElementById('overlay').hidden = true;
    document.getElementById('touch')?.remove(); // its buttons have nothing left to act on
    console.error(`holbrix: ${holbrix.message}`);
}
