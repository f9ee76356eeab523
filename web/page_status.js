// The page's read-out (window.holbrix: what it is doing, its counters) and the texts it shows:
// the one notice and the one message that stops the demo.

export const holbrix = {
    // 'loading', 'running' (focused: a frame every 10 ms at most), 'paused' (visible without the
    // focus: one every 250 ms), 'hidden' (no frames), 'ended' (Escape or the 50 s end), 'failed'
    state: 'loading',
    message: '',       // the text of #message when something failed
    notice: '',        // the text of #notice (one thread without cross-origin isolation)
    threads: 0,        // the page's thread and its workers
    simd: false,       // the WebAssembly SIMD module runs
    isolated: false,   // self.crossOriginIsolated
    // What the overlay shows, updated every frame: frames drawn in this run, the last frame's
    // milliseconds from its first band to the canvas, frames per second over the last second,
    // and the module's demo clock (16.16 seconds) and scene after the last frame.
    counters: { frames: 0, frameMs: 0, fps: 0, clock: 0, scene: 0 },
    // check, bench and benchOneThread are added by page_main.js.
};
globalThis.holbrix = holbrix;

export function showNotice(text) {
    holbrix.notice = text;
    const box = document.getElementById('notice');
    box.textContent = text;
    box.hidden = text === '';
}

// Called once, on the first failure: whatever runs stops there.
const failureHandlers = [];
export function onFailure(handler) {
    failureHandlers.push(handler);
}

// Shows the failure's message in place of the picture; the first failure is the one shown.
// `text` is one of MESSAGES, `detail` what the browser said (may be empty).
export function fail(text, detail) {
    if (holbrix.state === 'failed') {
        return;
    }
    holbrix.state = 'failed';
    holbrix.message = detail ? `${text} (${detail})` : text;
    for (const handler of failureHandlers) {
        try {
            handler();
        } catch (error) {
            console.warn('while stopping after a failure:', error);
        }
    }
    const box = document.getElementById('message');
    box.replaceChildren();
    const line = document.createElement('p');
    line.textContent = text;
    box.append(line);
    if (detail) {
        const more = document.createElement('p');
        more.textContent = `The browser said: ${detail}`;
        box.append(more);
    }
    box.hidden = false;
    document.getElementById('again').hidden = true;
    document.getElementById('overlay').hidden = true;
    console.error(`holbrix: ${holbrix.message}`);
}

// The messages of what can go wrong, in one place.
export const MESSAGES = {
    noWebAssembly: 'This browser cannot run WebAssembly, which the demo is made of. ' +
        'A current Chrome, Edge, Firefox or Safari runs it.',
    module: 'The demo\'s module could not be loaded from the server. Reload the page to try again.',
    memory: 'The browser refused the memory the demo needs (about 100 MB). ' +
        'Closing other tabs or windows may free enough; then reload the page.',
    worker: 'One of the demo\'s worker threads failed, so the picture cannot be drawn. ' +
        'Reload the page, or add ?threads=1 to its address to draw on one thread.',
    isolation: 'This browser gives the demo no shared memory because the page is not ' +
        'cross-origin isolated: its server must send the Cross-Origin-Opener-Policy: same-origin ' +
        'and Cross-Origin-Embedder-Policy: require-corp headers.',
};

export const ONE_THREAD_NOTICE = 'Running on one thread: this page is not cross-origin isolated ' +
    '(its server does not send the Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy ' +
    'headers), so the browser gives it no memory to share with worker threads.';

// The text of a thrown value, for a message's detail.
export function describe(error) {
    if (error && typeof error === 'object' && 'message' in error) {
        return `${error.name || 'Error'}: ${error.message}`;
    }
    return String(error);
}
